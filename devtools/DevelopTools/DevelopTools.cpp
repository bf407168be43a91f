/*
 * Runs the developer panel: it measures the frame rate, builds the menu tree and draws the open
 * columns. Start launches a routine that builds the menus at the end of a frame and then raises
 * OnInited; OnEnable and OnDisable register and remove the component as a GUI drawer. OnGUI draws
 * the frame-rate button and, while details are shown, each open column, turning clicks into
 * DoClick calls or further columns. The open columns and their scroll positions are parallel
 * static lists, so they must be cut and extended together.
 */
#include "devtools/DevelopTools/DevelopTools.hpp"

#include <algorithm>

#include "core/Runtime/Device/GameQuality.hpp"
#include "core/Runtime/Device/PlatformUtil.hpp"
#include "devtools/DevelopTools/ToolsItems.hpp"
#include "engine/Application.hpp"
#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn {
namespace {

using Engine::ImmediateGui;

// Works on a copy of the skin's button style, so the skin itself keeps its font and colour.
Engine::GUIStyle FpsFont(Engine::Color color) {
    Engine::GUIStyle style = ImmediateGui::SkinButton();
    style.fontSize = 30;
    style.bold = true;
    style.textColor = color;
    return style;
}

std::string UpperHex(uint32_t value) { return Engine::Hex::Number(value, Engine::Hex::Case::Upper); }

// The editor drags with the mouse; every player, desktop ones included, with the first touch.
bool IsEditor() {
    const int platform = Engine::SystemInfo::Platform();
    return platform == 0 || platform == 7;
}

}  // namespace

Engine::Event<>& DevelopTools::OnInited() {
    // The event is allocated once and not destroyed, so the returned reference stays valid until
    // the process ends, whatever the order of static destruction.
    static Engine::Event<>* event = new Engine::Event<>();
    return *event;
}

void DevelopTools::SetAppRestart(std::function<void()> restart) { s_appRestart = std::move(restart); }

void DevelopTools::SetEntranceFacts(EntranceFacts facts) { s_entranceFacts = std::move(facts); }
// Calling an empty std::function throws, so a fact that was not supplied is tested first and reads
// as empty text.
std::string DevelopTools::ClientIP() { return s_entranceFacts.clientIp ? s_entranceFacts.clientIp() : ""; }
std::string DevelopTools::LocaleCountryCode() {
    return s_entranceFacts.localeCountryCode ? s_entranceFacts.localeCountryCode() : "";
}

// A restart function that was set takes precedence, and its exceptions pass to the caller.
// Failures of the platform restart are logged here instead.
void DevelopTools::RestartApp() {
    if (s_appRestart) {
        s_appRestart();
        return;
    }
    try {
        PlatformUtil::RestartGame();
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Restart game failed: ") + e.what());
    }
}

// Builds the styles first, because the optionals dereferenced below may still be empty. The limits
// differ in kind: exactly 45 is green, but exactly 25 is red.
const Engine::GUIStyle& DevelopTools::FpsStyle(float fps) {
    BuildStyles();
    if (fps >= 45) return *m_GreenFont;
    if (fps > 25) return *m_YellowFont;
    return *m_RedFont;
}

// A height of 1080 gives (1080 - 235) / 8 = 105; a height of 400 would give 20 and is raised to
// 30.
int DevelopTools::RowHeight(int screenHeight) {
    return std::max(MinRowHeight, (screenHeight - ReservedHeight) / RowsPerColumn);
}

// A target of 60 with an interval of 2 gives 30. An interval below 1 counts as 1, which avoids a
// division by zero, and a target of zero or less reads as 0.
int DevelopTools::RenderFps() {
    const int target = Engine::RenderSettings::TargetFrameRate();
    return target > 0 ? target / std::max(1, Engine::RenderSettings::RenderFrameInterval()) : 0;
}

// Also resets the static state of the menu entries, which lives outside this class. The frame-rate
// counters belong to the instance and are not touched.
void DevelopTools::ResetForTests() {
    m_MainMenuList.clear();
    m_ShownMenu.clear();
    m_ScrollViewPos.clear();
    m_ShowDetail = false;
    m_LastMousePos = {};
    m_ButtonFont.reset();
    m_GreenFont.reset();
    m_YellowFont.reset();
    m_RedFont.reset();
    s_appRestart = nullptr;
    s_entranceFacts = {};
    Environment::ResetForTests();
    ToolsItem_EnableChatLog::ResetForTests();
    ToolsItem_LightShadows::LastChosen(Engine::LightShadows::None);
}

// Each style is made once and kept until ResetForTests; the menu button's style is made in OnGUI.
void DevelopTools::BuildStyles() {
    if (!m_GreenFont) m_GreenFont = FpsFont({0, 1, 0, 1});
    if (!m_YellowFont) m_YellowFont = FpsFont({1, 0.92156863f, 0.015686275f, 1});
    if (!m_RedFont) m_RedFont = FpsFont({1, 0, 0, 1});
}

// Plain ToolsItem entries keep the title text computed here, while the subclasses that override
// Title work it out again at each draw.
void DevelopTools::BuildMenus() {
    auto version = std::make_shared<ToolsItem>(
        "Version：" + Engine::Application::Version(),
        ToolsMenu{
            std::make_shared<ToolsItem_Quality>(),
            std::make_shared<ToolsItem>(std::string("defulat quality：\n") +
                                        GameQuality::QualityName(GameQuality::GetDefaultQuality())),
            std::make_shared<ToolsItem>("check code：\n" + UpperHex(GameQuality::DefaultQualityCheckCode())),
            std::make_shared<ToolsItem_ResQuality>(), std::make_shared<ToolsItem_ScreenResolutions>(),
            std::make_shared<ToolsItem_QualityCheckInfo>(), std::make_shared<ToolsItem_SystemInfo>()});
    m_MainMenuList = {
        version,
        std::make_shared<ToolsItem_IPPing>(),
        std::make_shared<Environment>(),
        std::make_shared<ToolsItem_Localization>(),
        std::make_shared<ToolsItem>("Map", ToolsMenu{std::make_shared<ToolsItem_LightShadows>()}),
        std::make_shared<ToolsItem>("UI", ToolsMenu{std::make_shared<ToolsItem_EnableChatLog>(),
                                                    std::make_shared<ToolsItem_EnableUICache>()}),
        std::make_shared<ToolsItem>("DLC", ToolsMenu{std::make_shared<ToolsItem_RestartGame>()}),
    };
}

// Until the wait is over the column list is empty, so a GUI pass can draw the frame-rate button
// but no menu. The event comes last so that listeners find the menus and the first column in
// place.
Engine::Routine DevelopTools::InitRoutine() {
    BuildStyles();
    co_yield Engine::WaitForEndOfFrame{};
    BuildMenus();
    m_ShownMenu = {m_MainMenuList};
    m_ScrollViewPos = {Engine::Vector2{}};
    OnInited().Raise();
}

void DevelopTools::Start() { StartRoutine(InitRoutine()); }

void DevelopTools::OnEnable() { ImmediateGui::AddDrawer(this); }

void DevelopTools::OnDisable() { ImmediateGui::RemoveDrawer(this); }

// Averages over windows of just over one second: 90 frames in 1.5 seconds give 60. Between windows
// the last result stays on show.
void DevelopTools::Update() {
    const float now = static_cast<float>(Engine::Time::RealtimeSinceStartup());
    const float elapsed = now - m_LastCalcTime;
    if (elapsed <= 1) return;
    const int64_t frames = Engine::Time::FrameCount() - m_LastFrameCount;
    m_Fps = static_cast<float>(frames) / elapsed;
    m_LastFrameCount = Engine::Time::FrameCount();
    m_LastCalcTime = now;
}

Engine::Vector2 DevelopTools::DragAmount() {
    if (IsEditor()) {
        const Engine::Vector3 mouse = Engine::Input::MousePosition();
        const Engine::Vector3 last = m_LastMousePos;
        // Stored whether or not the button is held, so a new press measures from the latest
        // position and not from the end of the previous drag.
        m_LastMousePos = mouse;
        if (Engine::Input::GetMouseButton(0)) return {mouse.x - last.x, mouse.y - last.y};
        return {};
    }
    if (Engine::Input::TouchCount() > 0) {
        const Engine::Input::Touch touch = Engine::Input::GetTouch(0);
        if (touch.phase == Engine::Input::TouchPhase::Moved) return touch.deltaPosition;
    }
    return {};
}

// Keeps columns 0 to index and their scroll positions; shorter lists are left alone. With three
// columns open, index 0 leaves the first.
void DevelopTools::CloseColumnsAfter(size_t index) {
    if (m_ShownMenu.size() > index + 1) m_ShownMenu.resize(index + 1);
    if (m_ScrollViewPos.size() > index + 1) m_ScrollViewPos.resize(index + 1);
}

void DevelopTools::OnGUI() {
    if (!m_ButtonFont) {
        m_ButtonFont = ImmediateGui::SkinButton();
        m_ButtonFont->fontSize = 20;
    }
    const std::string fpsText = Engine::Format("Fps: {0:F1} Render:{1}", m_Fps, RenderFps());
    if (ImmediateGui::Button(FpsButtonRect, fpsText, FpsStyle(m_Fps))) {
        m_ShowDetail = !m_ShowDetail;
        // Hiding or showing the details also folds the cascade, so the panel reopens at the
        // top-level menu.
        CloseColumnsAfter(0);
    }
    if (!m_ShowDetail) return;

    const Engine::Vector2 drag = DragAmount();
    // The platform's pointer has its origin at the bottom-left; the columns are laid out from
    // the top-left.
    Engine::Vector2 pointer;
    if (IsEditor()) {
        const Engine::Vector3 mouse = Engine::Input::MousePosition();
        pointer = {mouse.x, mouse.y};
    } else {
        pointer = Engine::Input::GetTouch(0).position;
    }
    const int screenHeight = Engine::Screen::Height();
    // On a screen 1080 high, a pointer at 1000 from the bottom becomes 80 from the top.
    pointer.y = static_cast<float>(screenHeight) - pointer.y;
    const int available = screenHeight - ReservedHeight;
    const int row = RowHeight(screenHeight);

    for (size_t i = 0; i < m_ShownMenu.size(); ++i) {
        // A copy, because a click below may replace or append columns, and growing the list would
        // invalidate a reference. The loop reads the size anew, so a column opened by a click is
        // drawn in the same pass.
        const ToolsMenu column = m_ShownMenu[i];
        if (m_ScrollViewPos.size() <= i) m_ScrollViewPos.resize(i + 1);
        const float x = ColumnLeft + ColumnStride * static_cast<float>(i);
        // With rows of 105 and 845 available, three entries give 315 + 50 = 365, while nine would
        // need 945 and are capped at 845 + 50 = 895; the rest is reached by scrolling.
        const float height = static_cast<float>(
            std::min<int64_t>(available, int64_t{row} * static_cast<int64_t>(column.size())) + 50);
        const Engine::Rect area{x, ColumnTop, ColumnWidth, height};
        // A drag moves just the column under the pointer. The first spans 500 up to 785 and the
        // next starts at 795, so a pointer in the gap scrolls neither.
        if (pointer.x >= x && pointer.x < x + ColumnWidth && pointer.y >= ColumnTop &&
            pointer.y < height + ColumnTop)
            m_ScrollViewPos[i] = m_ScrollViewPos[i] + drag;
        ImmediateGui::BeginArea(area, ImmediateGui::SkinBox());
        m_ScrollViewPos[i] = ImmediateGui::BeginScrollView(m_ScrollViewPos[i]);
        for (const auto& item : column) {
            if (!item) continue;
            // Asked for once per entry and pass, since an override may rebuild or refresh its
            // list; the same copy decides between leaf and branch and becomes the new column.
            const ToolsMenu sub = item->SubMenuList();
            if (sub.empty()) {
                if (item->DrawItem(item->Title(), *m_ButtonFont, ButtonWidth, static_cast<float>(row))) {
                    item->DoClick();
                    // Choosing a leaf closes the columns to its right, which belonged to another
                    // entry of this column.
                    CloseColumnsAfter(i);
                }
                continue;
            }
            if (item->DrawItem(item->Title() + " [...]", *m_ButtonFont, ButtonWidth,
                               static_cast<float>(row))) {
                // Column i + 1 is kept here because it is replaced in place below; anything deeper
                // belonged to the old branch. The scroll position is cleared so the new column
                // starts at its top.
                CloseColumnsAfter(i + 1);
                if (i + 1 >= m_ShownMenu.size()) {
                    m_ShownMenu.push_back(sub);
                    m_ScrollViewPos.push_back({});
                } else {
                    m_ShownMenu[i + 1] = sub;
                    m_ScrollViewPos[i + 1] = {};
                }
            }
        }
        ImmediateGui::EndScrollView();
        ImmediateGui::EndArea();
    }
}

}  // namespace Qvn
