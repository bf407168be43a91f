#pragma once
// The one seam between the demo's gameplay and the program that runs it. A phone gives a game
// its session settings and sends it to the background or closes it; a game cannot do either
// to itself. The headless client (apps/qvn-client) defines qvn_demo_host(); a process that
// loads the gameplay without it (a test of the start-up, a store phone) gets none, and the
// gameplay then only registers itself.

#include <string>

namespace DemoGame {

class Host {
public:
    virtual ~Host() = default;
    // The game server the session signs in to ("HOST:PORT").
    virtual std::string GameServer() const = 0;
    // How long one step of the session may take, in seconds of real time.
    virtual double StepTimeoutSeconds() const = 0;
    // The folder the session's pictures go to ("" for none).
    virtual std::string ShotsFolder() const = 0;
    // The player leaves the game for `seconds` of the client's clock: the engine's pause after
    // this frame, its resume once the time is up (the app shell's pause and resume events).
    virtual void PauseFor(double seconds) = 0;
    // The player closes the game: the engine's quit after this frame (the app shell's quit
    // event, then a few last frames); the process then ends with the exit code the gameplay
    // gave through Finish, 1 when it gave none.
    virtual void Quit() = 0;
    virtual void Finish(int exitCode) = 0;
    // The engine log's errors and warnings since the process started, as the summary states them.
    virtual std::string EngineLogCounts() const = 0;
};

}  // namespace DemoGame

// Defined by the program that plays the session; the gameplay declares it weak.
extern "C" DemoGame::Host* qvn_demo_host();
