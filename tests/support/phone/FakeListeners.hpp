#pragma once
// What the vendor-library fakes share about listeners: finding the listener among a call's
// arguments, and answering it later on the fake Java thread.

#include <memory>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::FakeListeners {

// The first proxy among the arguments; IllegalArgumentException when there is none.
std::shared_ptr<Engine::JavaProxy> ListenerArg(const std::vector<Engine::JavaValue>& args);

// Calls the listener's method on the fake Java thread; a listener that throws is its own
// problem, as with a real library.
void Post(std::shared_ptr<Engine::JavaProxy> proxy, std::string method, std::vector<Engine::JavaValue> args);

}  // namespace TestPhone::FakeListeners
