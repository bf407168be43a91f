#pragma once
// The app shell as the boot UI meets it in a test: a gameplay that records what the shell
// asks of it, a player whose login the test sets, and the customer-service library of the
// Java bridge, whose calls the bridge's journal keeps. The app shell's headers stay in
// ShellFakes.cpp (they clash with the window framework's seam, which the window tests use).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace QvnBootUITest {

class ShellScope {
public:
    explicit ShellScope(std::vector<std::string>& log);
    ~ShellScope();
    ShellScope(const ShellScope&) = delete;
    ShellScope& operator=(const ShellScope&) = delete;

    void SetLogin(bool login);
    void SetReconnecting(bool reconnecting);
    // How often the customer-service FAQ page was opened.
    static std::size_t FaqPagesOpened();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace QvnBootUITest
