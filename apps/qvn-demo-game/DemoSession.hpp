#pragma once
// The session the demo's gameplay plays once it runs: one step at a time through the
// framework's and the SDK's public calls, one line a step, a summary at the end, then the
// quit. The host (DemoHost.hpp) is told the exit code: 0 when every step passed, 1 after the
// line of the step that failed.

#include "apps/qvn-demo-game/DemoHost.hpp"

namespace DemoGame {

// Starts the session on the main loop; it runs over the next frames.
void StartSession(Host& host);
// The app shell's quit reached the gameplay: the session's last step.
void OnQuit();

}  // namespace DemoGame
