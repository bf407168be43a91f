/*
 * Holds one shared provider and builds a new input map from it on each request.
 */
#include "engine/InputMapping.hpp"

namespace Engine::InputMapping {

void InputMappingClient::SetInputMappingProvider(std::shared_ptr<InputMappingProvider> provider) {
    m_Provider = std::move(provider);
}

void InputMappingClient::ClearInputMappingProvider() { m_Provider.reset(); }

std::shared_ptr<InputMappingProvider> InputMappingClient::Provider() const { return m_Provider; }

// The provider is asked each time and nothing is cached, so a later request can give different
// controls.
std::shared_ptr<InputMap> InputMappingClient::RequestInputMap() const {
    if (!m_Provider) return nullptr;
    return std::make_shared<InputMap>(m_Provider->OnProvideInputMap());
}

InputMappingClient& GetInputMappingClient() {
    static InputMappingClient client;
    return client;
}

}  // namespace Engine::InputMapping
