// Where the boot calls into the prompts, the loading screen, the app shell, the game states,
// customer service and the method-patch loader.
#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/HotFix/ILPatchMgr.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "sdkhost/CustomerService/CustomerServices.hpp"

namespace Qvn {

namespace {

constexpr const char* kProgressBackground = "Background";

}  // namespace

// ---- prompts and the loading screen ----

void GameBoot::ShowLoadingProgress(float progress, const std::string& label) {
    // The third argument is fixed here, so callers of this method can vary only the amount and the
    // label.
    UI::LoginUIProxy::ShowProgress(progress, label, kProgressBackground);
}

// The argument order flips on the way to the proxy: callers pass text then callback, the proxy
// takes callback then text.
void GameBoot::ShowRetryPrompt(const std::string& text, std::function<void()> onClick) {
    UI::CommonMsgUIProxy::ShowCommonRetryMessage(std::move(onClick), text);
}

void GameBoot::ShowNetworkErrorPrompt(std::function<void()> onClick) {
    UI::CommonMsgUIProxy::ShowNetworkError(std::move(onClick));
}

void GameBoot::ShowInternalErrorPrompt(std::function<void()> onClick, const std::string& text) {
    UI::CommonMsgUIProxy::ShowInternalErrorMessage(std::move(onClick), text);
}

void GameBoot::ShowForceUpdatePrompt() { UI::CommonMsgUIProxy::ShowForceUpdateMessage(); }

void GameBoot::ShowFixAssetConfirmPrompt(std::function<void()> onConfirm) {
    UI::CommonMsgUIProxy::ShowFixAssetConfirm(std::move(onConfirm));
}

void GameBoot::ShowLoadingBackground() { UI::LoginUIProxy::ShowBackground(); }

void GameBoot::SetLoginProcessEntranceFetched() {
    UI::LoginUIProxy::SetLoginProcess(UI::LoginProgress::EntranceFetched);
}

void GameBoot::ToggleNetworkErrorMark(bool show) {
    // The hook is tested first because it may be unset; in that case the request is dropped and
    // nothing is remembered for later.
    if (UI::LoginUIProxy::ToggleNetworkErrorMark) UI::LoginUIProxy::ToggleNetworkErrorMark(show);
}

// ---- customer service ----

void GameBoot::InitCustomerService() {
    // Without an SDKInfoProvider the customer service is not initialised, and nothing here tries
    // again. UpdateCustomerServiceConfig makes the same test on its own.
    if (auto provider = GameApp::I()->SDKInfoProvider) CustomerServices::Instance().Init(*provider);
}

void GameBoot::UpdateCustomerServiceConfig() {
    if (auto provider = GameApp::I()->SDKInfoProvider) CustomerServices::Instance().UpdateConfig(*provider);
}

// ---- the app shell and the game states ----

void GameBoot::AppInit() { GameApp::I()->Init(); }
// Asked of the class rather than through I(), so the question does not itself reach for the app
// object as the calls around it do.
bool GameBoot::AppInitialized() { return GameApp::Initialized(); }
void GameBoot::AppUpdate() { GameApp::I()->Update(); }
void GameBoot::AppLateUpdate() { GameApp::I()->LateUpdate(); }
void GameBoot::AppPause() { GameApp::I()->OnApplicationPause(); }
void GameBoot::AppResume(int64_t duration) { GameApp::I()->OnApplicationResume(duration); }
void GameBoot::AppPostResume() { GameApp::I()->OnApplicationPostResume(); }
void GameBoot::AppQuit() { GameApp::I()->OnApplicationQuit(); }
void GameBoot::AppDeInit() { GameApp::I()->DeInit(); }
void GameBoot::ApplyGameQuality() { GameApp::ApplyGameQuality(); }

// There is no guard against repetition: each call adds both handlers again, so one call per run is
// expected.
void GameBoot::SubscribeStreamingToAppEvents() {
    GameApp::ApplicationPauseEvent().Add([] { ResourceManagement::StreamingManager::OnApplicationPause(); });
    GameApp::ApplicationQuitEvent().Add([] { ResourceManagement::StreamingManager::OnApplicationQuit(); });
}

// The task is moved into the new state, which owns it from then on; the caller's handle must not
// be awaited afterwards.
void GameBoot::QueueHotfixState(Engine::Task<void> hotResourcesTask) {
    GameState::GameStateManager::AddState(
        GameState::GSBase::Create<GameState::GSHotfix>(std::move(hotResourcesTask)));
}

Engine::Task<void> GameBoot::PrepareResources(Engine::Task<void> hotResourcesTask) {
    co_await GameApp::I()->PrepareResources(std::move(hotResourcesTask));
}

// ---- method patches ----

Engine::Task<void> GameBoot::LoadPatches() {
    // Carries the result of the error callback back to the coroutine: failed picks the path after
    // Init, clicked completes once the prompt is answered.
    struct Outcome {
        bool failed = false;
        Engine::TaskCompletionSource<void> clicked;
    };
    // Shared ownership, because the click handler holds a copy that a prompt may keep for longer
    // than this coroutine runs.
    auto outcome = std::make_shared<Outcome>();
    // The failed flag is read as soon as Init returns, so only an error reported during the call
    // leads to the prompt path.
    HotFix::ILPatchMgr::Init(
        [](const std::string& path) { return ResourceMgr::LoadTextUnmanagedStream(path); },
        &GameBoot::ShouldApplyPatch,
        [outcome](const std::exception& error) {
            outcome->failed = true;
            D::Error("Failed to load code patches: " + std::string(error.what()) + "\r\n" +
                     Engine::CurrentBacktrace());
            // TrySetResult accepts repeated clicks. The default handler in CommonMsgUIProxy clicks
            // at once, so the result may be set before the await below begins, which then simply
            // continues.
            ShowInternalErrorPrompt([outcome] { outcome->clicked.TrySetResult(); }, "Code patch failed");
        },
        false);
    if (!outcome->failed) {
        BootTrace::Trace("Login_PatchSuc", "");
        co_return;
    }
    // The boot goes on without patches once the prompt was answered.
    co_await outcome->clicked.Task();
}

// Filter handed to ILPatchMgr::Init: it rebuilds the patch's asset path, finds the bundle holding
// it and accepts the patch only if that bundle is not an internal one.
bool GameBoot::ShouldApplyPatch(const std::string& patchName) {
    std::string path =
        HotFix::PatchSettings::OutputFolder() + "/" + patchName + HotFix::ILPatchMgr::PatchFileSuffix;
    // The lookup uses a lower-case path, so "Patch/Core" is searched as "patch/core". The unsigned
    // char parameter matters: std::tolower is undefined for negative char values.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto bundle = ResourceManagement::BundleManager::GetBundleName(path);
    // A path that no bundle claims, or one with an empty bundle name, means no patch. The order of
    // the tests keeps an empty result from being dereferenced.
    if (!bundle || bundle->bundleName.empty()) return false;
    // Patches are taken only from downloaded bundles.
    return !ResourceManagement::BundleManager::IsInternalBundle(bundle->bundleName);
}

}  // namespace Qvn
