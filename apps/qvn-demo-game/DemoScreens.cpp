/*
 * Plays the demo's screens the way a player would and reports on each one. Most steps return a
 * sentence for the session's summary and throw std::runtime_error when the game does not react as
 * expected. The coroutines start something, then await the caller's Wait with a condition and the
 * message for the case that it never comes true. Taps go through the event system to the object's
 * click handlers. Pictures go to one shared folder, so SetShotsFolder has to run before the steps
 * whose pictures are wanted.
 */
#include "apps/qvn-demo-game/DemoScreens.hpp"

#include <memory>
#include <optional>

#include "core/Runtime/Config/CfgBase.hpp"
#include "core/Runtime/Device/Wwise/SDKWwiseMgr.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"
#include "infrastructure/Audio/GameAudio.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/Boot/UI/LogoLoading.hpp"
#include "infrastructure/Boot/UI/UILoginProtocol.hpp"
#include "sdk/login/Channels/OtherChannelLogin.hpp"
#include "sdk/login/OAuth/UI/LoginGroupView.hpp"

// The demo's config row (content/tables/DemoItem.tsv): the class name is the table's row type.
class DemoItem : public Qvn::Cfg::CfgBase<DemoItem, int32_t> {
public:
    static std::string CfgAssetPath() { return DemoGame::Names::kItemTable; }
    // The reader hands out one value after another, so these reads must stay in the order of the
    // table's columns: id, name, price, icon. The returned id is the one GetId answers.
    int32_t DoRead(Qvn::Cfg::CfgReader& reader) override {
        id = reader.DoReadInt();
        name = reader.DoReadString();
        price = reader.DoReadInt();
        icon = reader.DoReadString();
        return id;
    }
    int32_t GetId() const override { return id; }

    int32_t id = 0;
    std::string name;
    int32_t price = 0;
    std::string icon;
};

namespace DemoGame {

namespace {

using Qvn::SceneObjectExtensions;
using Qvn::UI::WndMgr;

// A player's tap on the object: the click goes to the first handler from it up.
bool Tap(Engine::SceneObject* object) {
    // A missing or inactive object counts as not tapped, so callers can pass the result of a
    // lookup straight in. True means that a click handler was found, not that the click changed
    // anything.
    if (!object || !object->ActiveInHierarchy()) return false;
    Engine::PointerEventData click(Engine::EventSystem::Current());
    return Engine::ExecuteEvents::ExecuteHierarchy<Engine::IPointerClickHandler>(
               object, click, &Engine::IPointerClickHandler::OnPointerClick) != nullptr;
}

// Gives an empty string for a null root and for a path without a Text, so a caller cannot tell
// these from an empty label.
std::string TextAt(Engine::SceneObject* root, const char* path) {
    auto* text = root ? SceneObjectExtensions::FindComponent<Engine::Text>(root, path) : nullptr;
    return text ? text->GetText() : std::string();
}

// The demo's game window: a masked window, so the shared blurred background shows behind it.
class UIDemoWindow : public Qvn::UI::UIBase {
public:
    std::string assetPath() const override { return Names::kWindowAsset; }
    Qvn::UI::EPopPanelType PopPanelType() const override { return Qvn::UI::EPopPanelType::Mask; }
    void OnLoad() override {
        if (auto* title = GetComponent<Engine::Text>(Names::kWindowTitle))
            title->SetText(Qvn::Localization::LocalizationMgr::Get(Names::kWindowTitleKey));
    }
};

// Being registered with the manager is not enough: the window must have finished loading and be
// active too.
bool WindowShown() {
    auto window = WndMgr::Get<UIDemoWindow>();
    return window && window->IsLoaded() && window->IsActive();
}

}  // namespace

namespace {
// Empty means that no pictures are taken.
std::string g_shots;
}

void SetShotsFolder(std::string folder) { g_shots = std::move(folder); }

// Renders the screen at the moment of the call, so it must come while the wanted window is still
// up. With the folder "shots" and the name "agreement" it writes and returns
// "shots/agreement.png"; without a folder it returns "" and renders nothing. A picture that cannot
// be written is an error, not a skipped extra.
std::string Shot(const std::string& name) {
    if (g_shots.empty()) return "";
    const std::string path = g_shots + "/" + name + ".png";
    if (auto why = Engine::ImageCodec::WritePng(path, Engine::UIRenderer::RenderScreenNow()); !why.empty())
        throw std::runtime_error("the picture " + path + " was not written: " + why);
    return path;
}

void InitLoadingScreen() { Qvn::UI::LogoLoading::Init(); }

// Sets the progress first and then reads the count back from the screen, so the text states what
// is lit and not what was asked for.
std::string MarkLogin(Qvn::UI::LoginProgress progress) {
    Qvn::UI::LoginUIProxy::SetLoginProcess(progress);
    auto* screen = Qvn::UI::LogoLoading::I();
    if (!screen) return "no loading screen";
    return std::to_string(screen->NetProgress()) + " of " +
           std::to_string(Qvn::UI::LogoLoading::kNetProgressMarks) + " marks lit";
}

std::string VersionLabel() {
    auto* screen = Qvn::UI::LogoLoading::I();
    return screen ? TextAt(screen->PartObject(), Names::kVersionLabel) : std::string();
}

// False means that there was no loading screen to hide.
bool HideLoadingScreen() {
    if (!Qvn::UI::LogoLoading::I()) return false;
    Qvn::UI::LoginUIProxy::HideProgress(true, 0);
    return true;
}

// Opens the agreement, checks that accepting needs the ticked box, then ticks and accepts it. The
// text and the picture are taken before that, since the window is gone at the end.
Engine::Task<std::string> AcceptAgreement(Wait wait) {
    // Shared with the callback, which may outlive this coroutine if a wait throws.
    auto accepted = std::make_shared<bool>(false);
    Qvn::UI::LoginUIProxy::ShowUserProtocol([accepted] { *accepted = true; });
    auto loaded = [] {
        auto window = WndMgr::Get<Qvn::UI::UILoginProtocol>();
        return window && window->IsLoaded();
    };
    co_await wait(loaded, "the agreement window never opened");
    auto window = WndMgr::Get<Qvn::UI::UILoginProtocol>();
    Engine::SceneObject* root = window->gameObject();
    const std::string text = TextAt(root, Qvn::UI::UILoginProtocol::kTextPath);
    Shot("agreement");
    // The accept button does nothing until the box is ticked.
    Tap(SceneObjectExtensions::FindByFullPath(root, Names::kAgreementButton));
    // The result of the tap above is not looked at. A missing button leaves the flag false and
    // passes this check, but the second tap on the same path then throws.
    if (*accepted) throw std::runtime_error("the agreement was accepted without its box ticked");
    if (!Tap(SceneObjectExtensions::FindByFullPath(root, Names::kAgreementToggle)))
        throw std::runtime_error("the agreement window has no box to tick at \"" +
                                 std::string(Names::kAgreementToggle) + "\"");
    if (!Tap(SceneObjectExtensions::FindByFullPath(root, Names::kAgreementButton)))
        throw std::runtime_error("the agreement window has no accept button at \"" +
                                 std::string(Names::kAgreementButton) + "\"");
    // Waits for both effects: the callback has run and the manager no longer knows the window.
    auto closed = [accepted] { return *accepted && !WndMgr::Get<Qvn::UI::UILoginProtocol>(); };
    co_await wait(closed, "the agreement window stayed open after accepting");
    co_return "the window showed the agreement (" + std::to_string(text.size()) +
        " characters of rich text), ticked and accepted; login may begin";
}

// Builds the login view from its template, taps the first login type and expects the answer
// "guest". That ties the code to the order of Names::kLoginTypes, where guest must come first.
Engine::Task<std::string> ChooseGuest(Wait wait) {
    using Zel::OAuth::UI::LoginGroupView;
    auto prefab = std::dynamic_pointer_cast<Engine::SceneObject>(
        Engine::BuiltinResources::Load(Zel::OtherChannelLogin::ViewTemplate));
    if (!Engine::IsAlive(prefab))
        throw std::runtime_error("no login view template " +
                                 std::string(Zel::OtherChannelLogin::ViewTemplate));
    auto object = Engine::Instantiate(*prefab);
    // The object stays inactive until the type list and the callback are set, so the view does not
    // become active without them.
    object->SetActive(false);
    auto* view = object->GetComponent<LoginGroupView>();
    // The template may come without the component; then it is added here.
    if (!view) view = object->AddComponent<LoginGroupView>();
    view->LoginTypeList.assign(std::begin(Names::kLoginTypes), std::end(Names::kLoginTypes));
    // Empty until a choice arrives, which is what the wait below tests. It is shared so that the
    // callback never writes into a finished coroutine.
    auto chosen = std::make_shared<std::optional<std::string>>();
    view->SelectedLoginCallback = [chosen](const std::string& type, bool) { *chosen = type; };
    object->SetActive(true);
    // One item for each login type. Once this holds, the first item can be taken from the list.
    auto built = [view] { return view->Items().size() == std::size(Names::kLoginTypes); };
    co_await wait(built, "the login view never listed its login types");
    std::string listed;
    // Joins the labels with commas: items labelled A and B give "A, B". An item without a "Name"
    // text adds an empty label.
    for (const auto& item : view->Items())
        listed += (listed.empty() ? "" : ", ") + TextAt(item.get(), "Name");
    Shot("login-view");
    // The guest item is the first.
    Tap(view->Items().front().get());
    auto picked = [chosen] { return chosen->has_value(); };
    co_await wait(picked, "the login view answered no choice");
    // Comes before the check of the answer, so a wrong choice also takes the view off the screen.
    Engine::Destroy(object.get());
    if (**chosen != "guest") throw std::runtime_error("the login view answered " + **chosen + ", not guest");
    co_return "the SDK's login view listed " + listed + "; guest chosen";
}

// Shows the window twice, once directly and once as a pop-up, and takes it away by a different
// route each time. Both rounds use the same two conditions.
Engine::Task<std::string> GameWindow(Wait wait) {
    WndMgr::Show<UIDemoWindow>();
    auto shown = [] { return WindowShown(); };
    co_await wait(shown, "the window " + std::string(Names::kWindowAsset) + " never showed");
    // Sampled while the window is up but judged further down, so the picture is taken even when
    // the blur is missing.
    const bool blurred = WndMgr::IsCommonBlurredBackgroundShown();
    Shot("game-window");
    // Read before the window is hidden and kept for the report at the end.
    const std::string title = TextAt(WndMgr::Get<UIDemoWindow>()->gameObject(), Names::kWindowTitle);
    if (!WndMgr::CommonBlurredBackground())
        throw std::runtime_error("the window manager has no shared blurred background");
    if (!blurred) throw std::runtime_error("no blurred background behind the window");
    WndMgr::Hide<UIDemoWindow>();
    // The blur has to go along with the window; one left behind alone keeps this false until the
    // wait gives up.
    auto hidden = [] { return !WindowShown() && !WndMgr::IsCommonBlurredBackgroundShown(); };
    co_await wait(hidden, "the window or its blur stayed after hiding it");
    // Again as a queued pop-up, closed by the back key's pop.
    WndMgr::ShowPop<UIDemoWindow>();
    co_await wait(shown, "the pop-up never showed");
    if (!WndMgr::Pop()) throw std::runtime_error("the pop-up was not popped");
    co_await wait(hidden, "the pop-up or its blur stayed after the pop");
    co_return "\"" + title + "\" shown over the blurred background, hidden (blur gone), shown again as a " +
        "pop-up and popped";
}

// Proves two kinds of downloaded content at once: a localized text with the character's name
// filled in, and a row of the config table. A missing row throws before its fields are touched.
std::string TextAndTable(const std::string& character) {
    const std::string welcome = Qvn::Localization::LocalizationMgr::Format(Names::kWelcomeKey, character);
    auto row = DemoItem::I(Names::kItemBought);
    if (!row)
        throw std::runtime_error("no row " + std::to_string(Names::kItemBought) + " in " + Names::kItemTable);
    return "\"" + welcome + "\" (" + Qvn::Localization::LocalizationMgr::CurrentLanguage() + "); DemoItem " +
           std::to_string(row->id) + ": " + row->name + ", price " + std::to_string(row->price) + ", icon " +
           row->icon;
}

// Plays the event and waits for its end-of-event callback, which also brings the name of the bank.
// That name then selects the matching lines of the sound engine's journal.
Engine::Task<std::string> Sound(Wait wait) {
    auto ended = std::make_shared<std::optional<std::string>>();
    Render::GameAudio::PlayEvent(
        Names::kSoundEvent, nullptr,
        [ended](Qvn::CustomizeAkCallbackType type, const std::string&, const std::string& bank,
                const Engine::Audio::AkCallbackInfo&) {
            // Stores the bank on the end of the event only, since a stored value is what ends the
            // wait.
            if (type == Qvn::CustomizeAkCallbackType::AkEndOfEvent) *ended = bank;
        },
        static_cast<uint32_t>(Qvn::CustomizeAkCallbackType::AkEndOfEvent), true);
    auto done = [ended] { return ended->has_value(); };
    co_await wait(done, "the sound engine never ended " + std::string(Names::kSoundEvent));
    // The sound engine's own journal of the bank's load and the event's post.
    std::string journal;
    for (const auto& entry : Engine::Audio::SoundEngine::Journal()) {
        // The spaces around the bank's name make it match as a whole word: a bank "Main" does not
        // pick up the load of "Main2". The event's name below is closed by a space for the same
        // reason.
        const bool load =
            entry.starts_with("LoadBank") && entry.find(" " + **ended + " ") != std::string::npos;
        if (!load && !entry.starts_with("PostEvent " + std::string(Names::kSoundEvent) + " ")) continue;
        journal += (journal.empty() ? "" : ", ") + entry;
    }
    // An empty journal is reported as "nothing" and is not an error; the callback alone decides
    // that the sound played.
    co_return std::string(Names::kSoundEvent) + " of bank " + **ended +
        " played to its end; the sound engine's journal: " + (journal.empty() ? "nothing" : journal);
}

}  // namespace DemoGame
