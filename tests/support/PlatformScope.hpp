#pragma once
// Makes the application report another platform name while it lives; the folders and
// identity stay as they were, and everything is restored on destruction.

#include <optional>
#include <string>

#include "engine/Application.hpp"

namespace QvnTest {

class PlatformScope {
public:
    explicit PlatformScope(const std::string& platform) : m_saved(Engine::Application::Current()) {
        auto s = m_saved;
        s.platform = platform;
        m_error = Engine::Application::Apply(s);
    }
    ~PlatformScope() { Engine::Application::Apply(m_saved); }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;

    // The reason the platform was refused, if it was.
    const std::optional<std::string>& Error() const { return m_error; }

private:
    Engine::ApplicationSettings m_saved;
    std::optional<std::string> m_error;
};

}  // namespace QvnTest
