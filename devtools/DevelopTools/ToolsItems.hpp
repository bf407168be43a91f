#pragma once
// The developer panel's entries with live titles and actions: environment, localisation
// keys, render quality, resource variant, screen, device facts, shadows, chat log, UI cache
// and restart. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "core/Runtime/Device/GameQuality.hpp"
#include "devtools/DevelopTools/ToolsItem.hpp"
#include "engine/Light.hpp"

namespace Qvn {

// The game-service environment the next start uses ("Environment：\n" + its name); its
// sub-menu switches it.
class Environment : public ToolsItem {
public:
    static constexpr const char* EntranceTypePrefKey = "EntranceType";
    static constexpr int32_t Beta = 1, Dev = 2, Gold = 3;

    Environment();
    std::string Title() override;

    // Starts as the preference "EntranceType" (default 2, Dev).
    static int32_t GatewayEnv();
    static void GatewayEnv(int32_t value);
    // "Beta", "Dev", "Gold", or the number for another value.
    static std::string Name(int32_t value);
    static void ResetForTests();
};

// Stores the environment, then restarts the game through the app shell.
class ToolsItem_GatewayEnvSwitch : public ToolsItem {
public:
    ToolsItem_GatewayEnvSwitch(std::string title, int32_t value);
    void DoClick() override;
};

class ToolsItem_IPPing : public ToolsItem {
public:
    ToolsItem_IPPing();
    std::string Title() override;
    // The local address as read when the menu was built; the country code read anew.
    ToolsMenu SubMenuList() override;

private:
    std::shared_ptr<ToolsItem> m_localIp, m_country;
};

class ToolsItem_Localization : public ToolsItem {
public:
    ToolsItem_Localization();
    std::string Title() override;
    void DoClick() override;
};

class ToolsItem_Quality : public ToolsItem {
public:
    ToolsItem_Quality();
    std::string Title() override;
};

class ToolsItem_QualitySwitch : public ToolsItem {
public:
    explicit ToolsItem_QualitySwitch(GameQuality::RenderQuality quality);
    void DoClick() override;
};

class ToolsItem_ResQuality : public ToolsItem {
public:
    ToolsItem_ResQuality();
    std::string Title() override;
};

class ToolsItem_ScreenResolutions : public ToolsItem {
public:
    ToolsItem_ScreenResolutions();
    std::string Title() override;
};

// Device readings, read once when the menu is built.
class ToolsItem_QualityCheckInfo : public ToolsItem {
public:
    ToolsItem_QualityCheckInfo();
};

// One leaf per device fact, built at its first read.
class ToolsItem_SystemInfo : public ToolsItem {
public:
    ToolsItem_SystemInfo();
    ToolsMenu SubMenuList() override;

private:
    bool m_built = false;
};

class ToolsItem_LightShadows : public ToolsItem {
public:
    static constexpr const char* LightObjectName = "Directional Light";
    ToolsItem_LightShadows();
    std::string Title() override;
    static Engine::LightShadows LastChosen();
    static void LastChosen(Engine::LightShadows shadows);
};

class ToolsItem_LightShadowsSwitch : public ToolsItem {
public:
    explicit ToolsItem_LightShadowsSwitch(Engine::LightShadows shadows);
    void DoClick() override;
};

class ToolsItem_EnableChatLog : public ToolsItem {
public:
    static constexpr const char* EnableChatLogPrefKey = "EnableChatLog";
    ToolsItem_EnableChatLog();
    std::string Title() override;
    void DoClick() override;
    // Starts true when the preference "EnableChatLog" (default 1) is 1.
    static bool Enabled();
    static void ResetForTests();
};

class ToolsItem_EnableUICache : public ToolsItem {
public:
    ToolsItem_EnableUICache();
    std::string Title() override;
    void DoClick() override;
};

class ToolsItem_RestartGame : public ToolsItem {
public:
    ToolsItem_RestartGame();
    void DoClick() override;
};

const char* LightShadowsName(Engine::LightShadows shadows);

}  // namespace Qvn
