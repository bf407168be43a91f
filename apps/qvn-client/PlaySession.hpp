#pragma once
// The client's play verb after the boot: the session a player plays once the downloaded
// gameplay is running, one step at a time through the APIs a game calls, one line per step,
// a summary at the end. Exit code 0 when every step passed, 1 naming the step that failed.

#include "apps/qvn-client/ClientRuntime.hpp"

namespace QvnClient {

void DeclarePlayOptions(Engine::CommandLine& play);
int PlaySession(ClientRuntime& runtime, const Args& args, double stepTimeoutSeconds);

}  // namespace QvnClient
