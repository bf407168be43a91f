#pragma once
// The SDK's one assembly step, run by the host before V3SDKManager::Init: it hands the core
// the floors above it (the channel SDK, the login configuration, push, the play-time
// manager; UpperFloors) and opens the channel bridges' doors into login and pay (RoleDoors).
// Calling it again changes nothing.

namespace Zel::SdkAssembly {

void Install();

}  // namespace Zel::SdkAssembly
