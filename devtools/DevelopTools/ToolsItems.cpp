/*
 * Supplies the entries of the developer panel: switches that change a setting and leaves that show
 * device facts. A switch keeps its value in Args, put there by the constructor and read back in
 * DoClick with a cast that needs the exact same type. Titles of live entries are computed at each
 * call, so a changed setting shows at the next draw. The environment, shadow and chat log choices
 * are held in file-level variables shared by all instances; the first and last of these are loaded
 * from the preferences on first use.
 */
#include "devtools/DevelopTools/ToolsItems.hpp"

#include <optional>

#include "core/Runtime/Device/PlatformUtil.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Net/NetUtils.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "devtools/DevelopTools/DevelopTools.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Text/Format.hpp"
#include "engine/UI/Screen.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn {
namespace {

const char* Bool(bool value) { return value ? "True" : "False"; }

std::shared_ptr<ToolsItem> Leaf(std::string title) { return std::make_shared<ToolsItem>(std::move(title)); }

template <class T>
std::string Number(const char* format, T value) {
    return Engine::Format(format, value);
}

// The first object of that name at any depth: roots of the loaded scenes (in load order,
// then the kept-across-loads scene), each root before its children.
Engine::SceneObject* FindAnywhere(std::string_view name) {
    std::vector<Engine::Scene*> scenes = Engine::SceneManager::LoadedScenes();
    // Appended last, so an object in a loaded scene wins over one of the same name that is kept
    // across loads.
    if (auto* kept = Engine::SceneManager::DontDestroyOnLoadScene()) scenes.push_back(kept);
    for (auto* scene : scenes) {
        if (!scene) continue;
        for (const auto& root : scene->GetRootObjects()) {
            if (root->Name() == name) return root.get();
            if (auto* hit = Common::FindTransformInChild(root.get(), name)) return hit;
        }
    }
    return nullptr;
}

// Empty means not yet read from the preferences, which differs from any stored value.
std::optional<int32_t> s_gatewayEnv;
// The last choice made in the panel, not a reading of the light's actual state.
Engine::LightShadows s_lastShadows = Engine::LightShadows::None;
// Empty until the first read, like the environment above.
std::optional<bool> s_chatLog;

}  // namespace

const char* LightShadowsName(Engine::LightShadows shadows) {
    switch (shadows) {
        case Engine::LightShadows::None:
            return "None";
        case Engine::LightShadows::Hard:
            return "Hard";
        case Engine::LightShadows::Soft:
            return "Soft";
    }
    // Reached by a value outside the three enumerators, which a cast can produce.
    return "None";
}

// ---------------------------------------------------------------- environment

Environment::Environment()
    : ToolsItem("Environment", {std::make_shared<ToolsItem_GatewayEnvSwitch>("Gold", Gold),
                                std::make_shared<ToolsItem_GatewayEnvSwitch>("Beta", Beta),
                                std::make_shared<ToolsItem_GatewayEnvSwitch>("Dev", Dev)}) {}

// Goes through the cached value, so drawing the title does not read the preferences each time.
std::string Environment::Title() { return "Environment：\n" + Name(GatewayEnv()); }

// Reads the preference once, with Dev as the default, and then answers from memory. A later change
// to the stored preference is not seen until the setter or ResetForTests runs.
int32_t Environment::GatewayEnv() {
    if (!s_gatewayEnv) s_gatewayEnv = Engine::Prefs::GetInt(EntranceTypePrefKey, Dev);
    return *s_gatewayEnv;
}

// Changes the value in memory only; the switch's DoClick writes the preference.
void Environment::GatewayEnv(int32_t value) { s_gatewayEnv = value; }

std::string Environment::Name(int32_t value) {
    switch (value) {
        case Beta:
            return "Beta";
        case Dev:
            return "Dev";
        case Gold:
            return "Gold";
        default:
            // A stored number without a name is still shown, as its digits.
            return std::to_string(value);
    }
}

void Environment::ResetForTests() { s_gatewayEnv.reset(); }

ToolsItem_GatewayEnvSwitch::ToolsItem_GatewayEnvSwitch(std::string title, int32_t value)
    : ToolsItem(std::move(title)) {
    // Stored as int32_t, the type that DoClick casts to; another integer type here would make the
    // cast yield null and the click do nothing.
    Args.emplace_back(value);
}

// The choice is written and saved before the restart, so that it is already stored when the game
// starts again. An entry without a usable argument changes nothing and does not restart.
void ToolsItem_GatewayEnvSwitch::DoClick() {
    if (Args.empty()) return;
    const auto* value = std::any_cast<int32_t>(&Args.front());
    if (!value) return;
    Engine::Prefs::SetInt(Environment::EntranceTypePrefKey, *value);
    Engine::Prefs::Save();
    Environment::GatewayEnv(*value);
    DevelopTools::RestartApp();
}

// ---------------------------------------------------------------- network

ToolsItem_IPPing::ToolsItem_IPPing()
    : ToolsItem("IP"),
      m_localIp(Leaf("Local IP\n" + NetUtils::GetIPAddress())),
      m_country(Leaf("CountryCode\n")) {}

// The address is asked for at each call, so it appears as soon as the app shell has supplied it.
std::string ToolsItem_IPPing::Title() { return "IP: " + DevelopTools::ClientIP(); }

// The local address was read once in the constructor, whereas the country code is refreshed here
// at each call. The same two entries are returned each time; only the title of the second changes.
ToolsMenu ToolsItem_IPPing::SubMenuList() {
    m_country->Title("CountryCode\n" + DevelopTools::LocaleCountryCode());
    return {m_localIp, m_country};
}

// ---------------------------------------------------------------- switches

ToolsItem_Localization::ToolsItem_Localization() : ToolsItem("Localization") {}

// Shows the current mode: "LCKey" when keys are displayed, "Text" when the translations are.
std::string ToolsItem_Localization::Title() {
    return std::string("Localization: ") +
           (Localization::LocalizationMgr::ShowLocaleKey() ? "LCKey" : "Text");
}

// Applies the flipped flag to the running service and also saves it as 1 or 0.
void ToolsItem_Localization::DoClick() {
    const bool show = !Localization::LocalizationMgr::ShowLocaleKey();
    Localization::LocalizationMgr::ShowLocaleKey(show);
    Engine::Prefs::SetInt(Localization::LocalizationMgr::ShowLocaleKeyPrefKey, show ? 1 : 0);
    Engine::Prefs::Save();
}

ToolsItem_Quality::ToolsItem_Quality()
    : ToolsItem("Quality",
                {std::make_shared<ToolsItem_QualitySwitch>(GameQuality::RenderQuality::VeryHighQuality),
                 std::make_shared<ToolsItem_QualitySwitch>(GameQuality::RenderQuality::HighQuality),
                 std::make_shared<ToolsItem_QualitySwitch>(GameQuality::RenderQuality::MediumQuality),
                 std::make_shared<ToolsItem_QualitySwitch>(GameQuality::RenderQuality::LowQuality)}) {}

std::string ToolsItem_Quality::Title() {
    return std::string("Current Quality：\n") + GameQuality::QualityName(GameQuality::Quality());
}

ToolsItem_QualitySwitch::ToolsItem_QualitySwitch(GameQuality::RenderQuality quality)
    : ToolsItem(GameQuality::QualityName(quality)) {
    // The enum value itself is stored, not its number, to match the cast in DoClick.
    Args.emplace_back(quality);
}

void ToolsItem_QualitySwitch::DoClick() {
    if (Args.empty()) return;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing, so a wrong
    // argument is ignored.
    if (const auto* quality = std::any_cast<GameQuality::RenderQuality>(&Args.front()))
        GameQuality::SetQuality(*quality, true);
}

ToolsItem_ResQuality::ToolsItem_ResQuality() : ToolsItem("Res Quality") {}

std::string ToolsItem_ResQuality::Title() { return "Res Quality: \n" + ResourceMgr::UsingVariant(); }

ToolsItem_ScreenResolutions::ToolsItem_ScreenResolutions() : ToolsItem("Screen") {}

std::string ToolsItem_ScreenResolutions::Title() {
    return Engine::Format("Screen: \n{0} * {1}", Engine::Screen::Width(), Engine::Screen::Height());
}

// ---------------------------------------------------------------- device facts

ToolsItem_QualityCheckInfo::ToolsItem_QualityCheckInfo() : ToolsItem("QualityCheckInfo") {
    // These readings are taken once, in the constructor. Memory use and temperatures therefore
    // stay as they were when the menu was built.
    const Engine::SystemFacts facts = Engine::SystemInfo::Get();
    m_SubMenuList = {
        Leaf("cpu Hardware: \n" + PlatformUtil::GetCpuHardware()),
        Leaf("processorType：\n" + facts.processorType),
        Leaf(Number("processorCount：\n{0}", facts.processorCount)),
        Leaf(Number("processorFrequency：\n{0}", facts.processorFrequency)),
        Leaf("graphicsDeviceVendor：\n" + facts.graphicsDeviceVendor),
        Leaf("graphicsDeviceName：\n" + facts.graphicsDeviceName),
        Leaf(Number("systemMem：\n{0}", facts.systemMemorySize)),
        Leaf(Number("graphicsMem：\n{0}", facts.graphicsMemorySize)),
        Leaf(Number("TotalMemory：\n{0}", PlatformUtil::GetTotalMemorySize())),
        Leaf(Number("AppUsedMemory：\n{0}", PlatformUtil::GetCurrentAppUsedMemory())),
        Leaf(Number("UnusedMemory：\n{0}", PlatformUtil::GetUnusedMemory())),
        Leaf(Number("CPUTemperature：\n{0}", PlatformUtil::GetCPUTemperature())),
        Leaf(Number("BatteryTemperature：\n{0}", PlatformUtil::GetBatteryTemperature())),
    };
}

ToolsItem_SystemInfo::ToolsItem_SystemInfo() : ToolsItem("SystemInfo") {}

// Fills the list on the first call and returns the kept one afterwards. The panel asks each entry
// for its sub-menu while drawing, so this happens when the column holding the entry is first
// drawn, not when the entry is clicked.
ToolsMenu ToolsItem_SystemInfo::SubMenuList() {
    if (m_built) return m_SubMenuList;
    // Without this flag each GUI pass would append the whole set of facts again.
    m_built = true;
    const Engine::SystemFacts f = Engine::SystemInfo::Get();
    // Formats one name and value as a leaf and appends it, so the order of the calls below is the
    // order on screen.
    const auto fact = [this](const char* name, const Engine::FormatArg& value) {
        m_SubMenuList.push_back(Leaf(Engine::Format("{0}：\n{1}", name, value)));
    };
    fact("deviceModel", f.deviceModel);
    fact("deviceName", f.deviceName);
    fact("deviceUniqueIdentifier", f.deviceUniqueIdentifier);
    fact("operatingSystem", f.operatingSystem);
    fact("processorType", f.processorType);
    fact("processorCount", f.processorCount);
    fact("processorFrequency", f.processorFrequency);
    fact("systemMemorySize", f.systemMemorySize);
    fact("graphicsDeviceName", f.graphicsDeviceName);
    fact("graphicsDeviceVendor", f.graphicsDeviceVendor);
    fact("graphicsDeviceType", f.graphicsDeviceType);
    fact("graphicsDeviceVersion", f.graphicsDeviceVersion);
    fact("graphicsMemorySize", f.graphicsMemorySize);
    fact("systemLanguage", f.systemLanguage);
    return m_SubMenuList;
}

// ---------------------------------------------------------------- scene and UI

ToolsItem_LightShadows::ToolsItem_LightShadows()
    : ToolsItem("LightShadows",
                {std::make_shared<ToolsItem_LightShadowsSwitch>(Engine::LightShadows::None),
                 std::make_shared<ToolsItem_LightShadowsSwitch>(Engine::LightShadows::Hard),
                 std::make_shared<ToolsItem_LightShadowsSwitch>(Engine::LightShadows::Soft)}) {}

// Starts at "None" and follows the panel's choices, whatever the scene's light was set to.
std::string ToolsItem_LightShadows::Title() {
    return std::string("LightShadows: \n") + LightShadowsName(s_lastShadows);
}

Engine::LightShadows ToolsItem_LightShadows::LastChosen() { return s_lastShadows; }
void ToolsItem_LightShadows::LastChosen(Engine::LightShadows shadows) { s_lastShadows = shadows; }

ToolsItem_LightShadowsSwitch::ToolsItem_LightShadowsSwitch(Engine::LightShadows shadows)
    : ToolsItem(LightShadowsName(shadows)) {
    // DoClick casts to this same enum type.
    Args.emplace_back(shadows);
}

void ToolsItem_LightShadowsSwitch::DoClick() {
    if (Args.empty()) return;
    const auto* shadows = std::any_cast<Engine::LightShadows>(&Args.front());
    if (!shadows) return;
    // Recorded before the light is looked up, so the title shows the choice even when no such
    // object exists or it carries no Light component.
    ToolsItem_LightShadows::LastChosen(*shadows);
    // Changes the first object found with that name; others with the same name keep their shadows.
    if (Engine::SceneObject* object = FindAnywhere(ToolsItem_LightShadows::LightObjectName))
        if (auto* light = object->GetComponent<Engine::Light>()) light->shadows = *shadows;
}

ToolsItem_EnableChatLog::ToolsItem_EnableChatLog() : ToolsItem("Enable Chat Log") {}

std::string ToolsItem_EnableChatLog::Title() { return std::string("Enable Chat Log：\n") + Bool(Enabled()); }

void ToolsItem_EnableChatLog::DoClick() {
    // Enabled() loads the stored value if needed, so the first click flips the saved setting and
    // not an assumed one.
    s_chatLog = !Enabled();
    Engine::Prefs::SetInt(EnableChatLogPrefKey, *s_chatLog ? 1 : 0);
    Engine::Prefs::Save();
}

bool ToolsItem_EnableChatLog::Enabled() {
    // With nothing stored the default 1 means enabled. Any stored number other than 1 reads as
    // disabled, so 2 gives false.
    if (!s_chatLog) s_chatLog = Engine::Prefs::GetInt(EnableChatLogPrefKey, 1) == 1;
    return *s_chatLog;
}

// The stored preference stays; the next Enabled() call reads it again.
void ToolsItem_EnableChatLog::ResetForTests() { s_chatLog.reset(); }

ToolsItem_EnableUICache::ToolsItem_EnableUICache() : ToolsItem("UI cache") {}

std::string ToolsItem_EnableUICache::Title() {
    return std::string("UI cache: ") + Bool(UI::WndMgr::EnableUICache());
}

// Flips the window manager's flag directly and writes no preference here, unlike the chat log
// switch.
void ToolsItem_EnableUICache::DoClick() { UI::WndMgr::EnableUICache(!UI::WndMgr::EnableUICache()); }

ToolsItem_RestartGame::ToolsItem_RestartGame() : ToolsItem("Restart Game") {}

// Calls the platform restart directly, so a function set through SetAppRestart is not used here,
// whereas the environment switch goes through RestartApp. A failure is logged and the panel keeps
// running.
void ToolsItem_RestartGame::DoClick() {
    try {
        PlatformUtil::RestartGame();
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("Restart game failed: ") + e.what());
    }
}

}  // namespace Qvn
