#pragma once
// The settings asset of the debug services: whether the remote log console starts with the
// app, and where it listens. Read by LogConsole::StartFromSettings; debug builds only.

#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class DebugSettings : public Settings::QvnProjectSetting<DebugSettings> {
public:
    bool logConsole = false;                      // off: nothing listens
    std::string logConsoleAddress = "127.0.0.1";  // loopback unless set otherwise
    int logConsolePort = 0;                       // 0: chosen by the system
};

}  // namespace Qvn
