/*
 * Registers a fake checkout class whose two methods report a scripted code to the listener they
 * are given. Install copies the script into both methods and empties the order list; buy appends
 * to that list and BuyOrders copies it out under the same mutex. Answers go through
 * JavaThreads::Post, so they do not arrive inside the call itself.
 */
#include "support/phone/WechatPayFakes.hpp"

#include <memory>
#include <mutex>

#include "engine/Java/JavaBridge.hpp"

using namespace Engine;

namespace TestPhone::WechatPayFakes {

namespace {
struct State {
    std::mutex mutex;
    std::vector<std::string> orders;
};
State& S() {
    // Never deleted, so work still running at exit finds a live mutex.
    static auto* state = new State();
    return *state;
}

// A missing argument, one of another type and a null proxy end in the same Java exception.
std::shared_ptr<JavaProxy> Listener(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size())
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[i]); p && *p) return *p;
    throw JavaException("java.lang.NullPointerException", "listener");
}

void Answer(std::shared_ptr<JavaProxy> listener, int32_t code, std::string message) {
    JavaThreads::Post([listener, code, message] {
        listener->Invoke("onSdkFinish", {code, message, std::string()});
    });
}
}  // namespace

void Install(const Script& script) {
    {
        std::lock_guard lock(S().mutex);
        S().orders.clear();
    }
    auto cls = JavaBridge::Register("com.kvo.sdkpay.wechat.h5.WechatSDKH5");
    cls->SetInstanceMethod("init", [script](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        Answer(Listener(args, 1), script.initCode, "init finished");
        return true;
    });
    cls->SetInstanceMethod("buy", [script](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        const auto* order = args.size() > 1 ? std::get_if<std::string>(&args[1]) : nullptr;
        if (!order) throw JavaException("java.lang.NullPointerException", "orderJson");
        {
            std::lock_guard lock(S().mutex);
            // Recorded before the listener is looked up, so a buy without one throws but leaves
            // its order listed.
            S().orders.push_back(*order);
        }
        Answer(Listener(args, 2), script.buyCode, script.buyMessage);
        return true;
    });
}

std::vector<std::string> BuyOrders() {
    std::lock_guard lock(S().mutex);
    return S().orders;
}

}  // namespace TestPhone::WechatPayFakes
