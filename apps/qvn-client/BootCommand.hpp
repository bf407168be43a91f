#pragma once
// The client's boot verb: the whole start-up of the first scene's boot component (app shell,
// game-service SDK against a name service, entrance answer, version gate, consent, content
// update from the answer's hosts, hand-over to the hot-update state), with a few plain lines
// per step on standard output. Exit code 0 once the resources are ready, 1 for a prompt the
// boot showed (its text is printed) or a time-out.

#include "apps/qvn-client/ClientRuntime.hpp"

namespace QvnClient {

void DeclareBootVerb(Engine::CommandLine& commandLine);
int RunBoot(const Args& args);

}  // namespace QvnClient
