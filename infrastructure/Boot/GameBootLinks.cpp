// Where the boot calls into the prompts, the loading screen, the app shell, the game states,
// customer service and the method-patch loader.
#include "infrastructure/Boot/GameBoot.hpp"

namespace Qvn {

void GameBoot::ShowLoadingProgress(float, const std::string&) {}
void GameBoot::ShowRetryPrompt(const std::string&, std::function<void()>) {}
void GameBoot::ShowNetworkErrorPrompt(std::function<void()>) {}
void GameBoot::ShowInternalErrorPrompt(std::function<void()>, const std::string&) {}
void GameBoot::ShowForceUpdatePrompt() {}
void GameBoot::ShowFixAssetConfirmPrompt(std::function<void()>) {}
void GameBoot::ShowLoadingBackground() {}
void GameBoot::SetLoginProcessEntranceFetched() {}
void GameBoot::ToggleNetworkErrorMark(bool) {}

void GameBoot::InitCustomerService() {}
void GameBoot::UpdateCustomerServiceConfig() {}
void GameBoot::AppInit() {}
bool GameBoot::AppInitialized() { return false; }
void GameBoot::AppUpdate() {}
void GameBoot::AppLateUpdate() {}
void GameBoot::AppPause() {}
void GameBoot::AppResume(int64_t) {}
void GameBoot::AppPostResume() {}
void GameBoot::AppQuit() {}
void GameBoot::AppDeInit() {}
void GameBoot::ApplyGameQuality() {}
void GameBoot::SubscribeStreamingToAppEvents() {}
void GameBoot::QueueHotfixState(Engine::Task<void>) {}
Engine::Task<void> GameBoot::PrepareResources(Engine::Task<void> hotResourcesTask) {
    co_await hotResourcesTask;
}

Engine::Task<void> GameBoot::LoadPatches() { co_return; }
bool GameBoot::ShouldApplyPatch(const std::string&) { return false; }

}  // namespace Qvn
