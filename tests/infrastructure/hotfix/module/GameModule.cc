// A test stand-in for a downloaded gameplay assembly named QVN_TEST_ASSEMBLY: an entry
// that logs through the host's log sink, and a type with constructors, fields, a property
// and methods for the reflection lookups.

#include <cstdint>
#include <string>

#include "engine/Log.hpp"
#include "engine/Module/ModuleAbi.hpp"
#include "engine/Module/ModuleTypes.hpp"
#include "infrastructure/hotfix/module/TestApi.hpp"

namespace {

#ifndef QVN_TEST_NO_ENTRY
struct HotFixLogicMain {
    void Main() { Engine::Log::Info(std::string("entry of ") + QVN_TEST_ASSEMBLY); }
};
#endif

struct Counter : ITestGreeter {
    Counter() = default;
    Counter(int32_t start, std::string label) : m_value(start), m_label(std::move(label)) {}
    int32_t Add(int32_t by) { return m_value += by; }
    std::string Greet() const override { return m_label + " from " + QVN_TEST_ASSEMBLY; }
    static int32_t Twice(int32_t x) { return 2 * x; }

    int32_t m_value = 0;
    std::string m_label = "counter";
    static inline int32_t s_made = 0;
};

}  // namespace

extern "C" QVN_MODULE_EXPORT const Engine::ModuleTypeTable* qvn_module_types() {
    static const Engine::ModuleTypeTable table{{
#ifndef QVN_TEST_NO_ENTRY
        Engine::TypeBuilder<HotFixLogicMain>("HotFix.HotFixLogicMain")
            .Constructor<>()
            .Method("Main", &HotFixLogicMain::Main)
            .Build(),
#endif
        Engine::TypeBuilder<Counter>(std::string(QVN_TEST_ASSEMBLY) + ".Counter")
            .Constructor<>()
            .Constructor<int32_t, std::string>()
            .Field("m_value", &Counter::m_value, false)
            .Property(
                "Label", [](Counter& c) { return c.m_label; },
                [](Counter& c, std::string label) { c.m_label = std::move(label); })
            .ReadOnlyProperty("Greeting", [](Counter& c) { return c.Greet(); })
            .Method("Add", &Counter::Add)
            .StaticMethod("Twice", &Counter::Twice)
            .StaticField("s_made", &Counter::s_made, false)
            .View<ITestGreeter>()
            .Build(),
    }};
    return &table;
}
