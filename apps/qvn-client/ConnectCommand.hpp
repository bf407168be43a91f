#pragma once
// The client's connect verb: a developer's probe of a game server through the client's own
// game-server connection (key exchange, encrypted frames, flags, inflation).
//
//   qvn-client connect --host H --port P [--pub FILE] --send ID:HEX ... [--expect N]
//
// Sends each message (a u32 id, then the body bytes) once connected, prints one line per
// received message ("received id=7 length=12 flag=0 body=0a0b..."), and exits 0 once N
// messages came; 1 on a failed connect or key exchange, a disconnect or the time-out.

#include "apps/qvn-client/ClientRuntime.hpp"

namespace QvnClient {

void DeclareConnectVerb(Engine::CommandLine& commandLine);
int RunConnect(const Args& args);

}  // namespace QvnClient
