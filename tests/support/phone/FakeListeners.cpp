/*
 * Picks the listener out of a fake library call and answers it later in a Java-thread task that
 * owns its proxy, method name and arguments.
 */
#include "support/phone/FakeListeners.hpp"

using namespace Engine;

namespace TestPhone::FakeListeners {

std::shared_ptr<JavaProxy> ListenerArg(const std::vector<JavaValue>& args) {
    for (const auto& arg : args) {
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&arg)) return *p;
    }
    throw JavaException("java.lang.IllegalArgumentException", "no listener given");
}

void Post(std::shared_ptr<JavaProxy> proxy, std::string method, std::vector<JavaValue> args) {
    // Without a listener the answer is dropped and no task is posted.
    if (!proxy) return;
    JavaThreads::Post([proxy = std::move(proxy), method = std::move(method), args = std::move(args)] {
        try {
            proxy->Invoke(method, args);
        } catch (const std::exception&) {
        }
    });
}

}  // namespace TestPhone::FakeListeners
