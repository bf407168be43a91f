/*
 * Returns the loaded game settings, or one shared default-built object when there are none.
 */
#include "core/Runtime/Config/GameConfig.hpp"

namespace QvnConfig {

std::shared_ptr<const GameConfigDef> GameConfig::Config() {
    if (auto c = Qvn::Settings::ProjectSettings::Get<GameConfigDef>()) return c;
    static const auto defaults = std::make_shared<const GameConfigDef>();
    return defaults;
}

}  // namespace QvnConfig
