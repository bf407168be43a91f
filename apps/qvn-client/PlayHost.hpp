#pragma once
// The client's play verb after the boot: the downloaded gameplay plays the session
// (apps/qvn-demo-game) and this host gives it what a phone gives a game: its settings, the
// phone's push token, the engine's pause and resume when the player leaves for a while, and
// the engine's quit when the player closes it. Frames run until the gameplay says it is
// done; its exit code is the verb's.

#include <optional>
#include <string>

#include "apps/qvn-client/ClientRuntime.hpp"

namespace QvnClient {

void DeclarePlayOptions(Engine::CommandLine& play);
// Counts the engine log's errors and warnings from now on, for the session's summary.
void StartEngineLogTally();
// The session's steps and what each needs, for "play --help".
const char* PlaySteps();
// Why `address` (--game-server) is no HOST:PORT; nothing when it is one.
std::optional<std::string> CheckGameServer(const std::string& address);
// Makes the --shots folder; why not when it cannot be made.
std::optional<std::string> CheckShotsFolder(const std::string& folder);
int PlaySession(ClientRuntime& runtime, const Args& args, double stepTimeoutSeconds);

}  // namespace QvnClient
