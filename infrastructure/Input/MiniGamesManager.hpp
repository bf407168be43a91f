#pragma once
// The registry through which the gameplay starts the mini game of this edition of the game.
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Qvn::UI {
class UIBase;
}

namespace GameScript {

class IFTEMiniGame {
public:
    virtual ~IFTEMiniGame() = default;
    virtual void StartGame(int32_t cfgID, int32_t groupID, bool needCloud, std::function<void()> exitCallBack,
                           std::function<void()> onEntered) = 0;
    virtual void ExitGame() = 0;
    virtual bool CheckResultWindow(Qvn::UI::UIBase* ui, int32_t groupID) = 0;
    virtual bool ShowMiniGameHeroAttribute() = 0;
    virtual float GetMiniGameHeroAttributeByLv(int32_t heroCfgId, int32_t heroLevel, int32_t typ) = 0;
    virtual std::string GetMiniGameHeroSkillDesc(int32_t skillIndex, bool isUnlock, int32_t rawSkillCfgId,
                                                 int32_t heroCfgId) = 0;
};

class MiniGamesManager {
public:
    static constexpr int32_t EscapeGame = 17891101;
    static constexpr int32_t LyingFlatGame = 17891201;
    static constexpr int32_t ShipGame = 17891301;
    static constexpr int32_t FogFallGame = 17891401;
    static constexpr int32_t SurvivorGame = 17891501;

    // Replaces a mini game registered earlier under the id.
    static void RegisterMiniGame(int32_t cfgId, std::shared_ptr<IFTEMiniGame> miniGame);
    // The edition's mini game, when registered, starts with these arguments.
    static void StartCurMiniGame(int32_t cfgID, int32_t groupID, bool needCloud,
                                 std::function<void()> exitCallBack, std::function<void()> onEntered);
    static void ExitCurMiniGame();
    // The config id of this edition's mini game: "j4" FogFallGame, "j9" SurvivorGame, else
    // LyingFlatGame.
    static int32_t CurMiniGameId();
    // Forgets every registration (tests).
    static void ClearForTests();

private:
    static std::shared_ptr<IFTEMiniGame> TryGetMiniGame(int32_t cfgId);
    static std::map<int32_t, std::shared_ptr<IFTEMiniGame>>& m_MiniGames();
};

}  // namespace GameScript
