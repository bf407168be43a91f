/*
 * Keeps one table of mini games by id and forwards start and exit to the game that the app's game
 * id selects. Both calls go through CurMiniGameId and then TryGetMiniGame, so registration has to
 * come before them; a missing game is logged and the call ends there.
 */
#include "infrastructure/Input/MiniGamesManager.hpp"

#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"
#include "infrastructure/App/AppInfos.hpp"

namespace GameScript {

std::map<int32_t, std::shared_ptr<IFTEMiniGame>>& MiniGamesManager::m_MiniGames() {
    // Allocated once and not deleted, so the table outlasts static destruction at exit.
    static auto* games = new std::map<int32_t, std::shared_ptr<IFTEMiniGame>>();
    return *games;
}

void MiniGamesManager::RegisterMiniGame(int32_t cfgId, std::shared_ptr<IFTEMiniGame> miniGame) {
    m_MiniGames()[cfgId] = std::move(miniGame);
}

int32_t MiniGamesManager::CurMiniGameId() {
    const std::string gameId = Qvn::AppInfos::GameID();
    if (gameId == "j4") return FogFallGame;
    if (gameId == "j9") return SurvivorGame;
    return LyingFlatGame;
}

std::shared_ptr<IFTEMiniGame> MiniGamesManager::TryGetMiniGame(int32_t cfgId) {
    auto& games = m_MiniGames();
    auto found = games.find(cfgId);
    // An id registered with a null pointer counts as not found.
    if (found != games.end() && found->second) return found->second;
    if (auto* d = Qvn::D::I())
        d->Error(Engine::Format("MiniGame.TryGetMiniGame: can't find mini game! {0}.", cfgId),
                 "TryGetMiniGame");
    return nullptr;
}

void MiniGamesManager::StartCurMiniGame(int32_t cfgID, int32_t groupID, bool needCloud,
                                        std::function<void()> exitCallBack, std::function<void()> onEntered) {
    // The game is chosen by CurMiniGameId; cfgID is only passed on to it. If none is found,
    // neither callback runs.
    if (auto game = TryGetMiniGame(CurMiniGameId()))
        game->StartGame(cfgID, groupID, needCloud, std::move(exitCallBack), std::move(onEntered));
}

void MiniGamesManager::ExitCurMiniGame() {
    if (auto game = TryGetMiniGame(CurMiniGameId())) game->ExitGame();
}

void MiniGamesManager::ClearForTests() { m_MiniGames().clear(); }

}  // namespace GameScript
