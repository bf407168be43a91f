// A loaded assembly for the expression language: a type with constructors, fields, properties,
// static members, methods that take and return the module's objects, one method whose
// parameter cannot cross, and a view as a host interface.

#include <cstdint>
#include <string>
#include <vector>

#include "devtools/module/ProbeApi.hpp"
#include "engine/Module/ModuleAbi.hpp"
#include "engine/Module/ModuleTypes.hpp"

namespace {

struct Counter : IProbeName {
    Counter() = default;
    Counter(int32_t start, std::string label) : m_value(start), m_label(std::move(label)) {}
    int32_t Add(int32_t by) { return m_value += by; }
    void Reset() { m_value = 0; }
    int32_t Sum(std::vector<int32_t> values) {
        for (int32_t v : values) m_value += v;
        return m_value;
    }
    std::string ProbeName() const override { return m_label; }
    static int32_t Twice(int32_t x) { return 2 * x; }
    static Engine::ObjectRef Merge(Engine::ObjectRef a, Engine::ObjectRef b) {
        auto merged = std::make_shared<Counter>(a.As<Counter>()->m_value + b.As<Counter>()->m_value,
                                                a.As<Counter>()->m_label + b.As<Counter>()->m_label);
        return {merged, a.type};
    }

    int32_t m_value = 0;
    std::string m_label = "probe";
    static inline int64_t s_made = 0;
};

}  // namespace

extern "C" QVN_MODULE_EXPORT const Engine::ModuleTypeTable* qvn_module_types() {
    static const Engine::ModuleTypeTable table{{
        Engine::TypeBuilder<Counter>("Probe.Counter")
            .Constructor<>()
            .Constructor<int32_t, std::string>()
            .Field("m_value", &Counter::m_value)
            .Property(
                "Label", [](Counter& c) { return c.m_label; },
                [](Counter& c, std::string label) { c.m_label = std::move(label); })
            .ReadOnlyProperty("Greeting", [](Counter& c) { return "hello from " + c.m_label; })
            .Method("Add", &Counter::Add)
            .Method("Reset", &Counter::Reset)
            .Method("Sum", &Counter::Sum)
            .StaticMethod("Twice", &Counter::Twice)
            .StaticMethod("Merge", &Counter::Merge)
            .StaticField("s_made", &Counter::s_made)
            .View<IProbeName>()
            .Build(),
    }};
    return &table;
}
