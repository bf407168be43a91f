#pragma once
// The GM service over the GM web endpoint of the current environment: the command posted as
// JSON, the answer's message for the player's server as the result.

#include "infrastructure/GM/GMManager.hpp"

namespace K5 {

class GMViaPavor : public IGMService {
public:
    Engine::Task<std::shared_ptr<GMResult>> Request(std::string command,
                                                    std::vector<std::string> args) override;
};

}  // namespace K5
