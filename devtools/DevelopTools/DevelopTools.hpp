#pragma once
// The developer panel of development builds: a frame-rate button that opens a cascade of
// menu columns with device and quality facts and a few switches (environment, quality,
// shadows, chat log, localisation keys, UI cache, restart). A component that a development
// scene carries; its menu state is class-wide, so one panel exists per process.
//
// Drawn in the engine's immediate-mode GUI pass (engine/Gui), main thread only.

#include <functional>
#include <optional>
#include <vector>

#include "devtools/DevelopTools/ToolsItem.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"
#include "engine/Gui/ImmediateGui.hpp"
#include "engine/Math.hpp"
#include "engine/Routine.hpp"

namespace Qvn {

class DevelopTools : public Engine::Component, public Engine::IGuiDrawer {
public:
    // Layout of the columns (GUI points).
    static constexpr float ColumnLeft = 500, ColumnStride = 295, ColumnWidth = 285, ColumnTop = 35;
    static constexpr float ButtonWidth = 250;
    static constexpr int ReservedHeight = 235, MinRowHeight = 30, RowsPerColumn = 8;
    static inline const Engine::Rect FpsButtonRect{10, 35, 300, 60};

    // Fired once the menus are built.
    static Engine::Event<>& OnInited();
    static const ToolsMenu& MainMenuList() { return m_MainMenuList; }
    // The open columns, left to right; element 0 is the top-level menu once built.
    static const std::vector<ToolsMenu>& ShownMenu() { return m_ShownMenu; }
    static const std::vector<Engine::Vector2>& ScrollViewPos() { return m_ScrollViewPos; }
    static bool ShowDetail() { return m_ShowDetail; }

    // How the app shell restarts the game (GameApp::Restart); without one the application
    // restarts (PlatformUtil::RestartGame).
    static void SetAppRestart(std::function<void()> restart);
    static void RestartApp();

    // The game service's facts the IP entry shows (client address, locale country code); the
    // app shell hands them in, as it sits above this library. Without them both read empty.
    struct EntranceFacts {
        std::function<std::string()> clientIp, localeCountryCode;
    };
    static void SetEntranceFacts(EntranceFacts facts);
    static std::string ClientIP();
    static std::string LocaleCountryCode();

    // The frame-rate button's style: green from 45, yellow above 25, red otherwise.
    static const Engine::GUIStyle& FpsStyle(float fps);
    // max(30, (screen height - 235) / 8), integer division.
    static int RowHeight(int screenHeight);
    // The frames per second the renderer produces (target rate over the render interval).
    static int RenderFps();

    float Fps() const { return m_Fps; }
    // Forgets the class-wide state (tests).
    static void ResetForTests();

    void Start() override;
    void Update() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnGUI() override;

private:
    static void BuildStyles();
    static void BuildMenus();
    Engine::Routine InitRoutine();
    static Engine::Vector2 DragAmount();
    static void CloseColumnsAfter(size_t index);

    static inline ToolsMenu m_MainMenuList;
    static inline std::vector<ToolsMenu> m_ShownMenu;
    static inline std::vector<Engine::Vector2> m_ScrollViewPos;
    static inline bool m_ShowDetail = false;
    static inline Engine::Vector3 m_LastMousePos;
    static inline std::optional<Engine::GUIStyle> m_ButtonFont;
    static inline std::optional<Engine::GUIStyle> m_GreenFont, m_YellowFont, m_RedFont;
    static inline std::function<void()> s_appRestart;
    static inline EntranceFacts s_entranceFacts;

    int64_t m_LastFrameCount = 0;
    float m_LastCalcTime = 0;
    float m_Fps = 0;
};

}  // namespace Qvn
