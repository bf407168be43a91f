#include "engine/NamedRoutines.hpp"

#include "engine/Object.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/Format.hpp"

namespace Engine {

namespace {
constexpr size_t kManyRoutines = 1000;
}

struct NamedRoutines::Proxy {
    std::string name;
    Routine enumerator;
    std::weak_ptr<SceneObject> owner;
    bool running = true;
    bool finished = false;

    bool Finished() const { return finished || !IsAlive(owner); }
};

NamedRoutines::NamedRoutines(Rules rules) : m_rules(std::move(rules)) {}

void NamedRoutines::Finish(const std::shared_ptr<Proxy>& proxy) {
    proxy->finished = true;
    auto found = m_routines.find(proxy->name);
    // A newer routine of the same name keeps its entry.
    if (found != m_routines.end() && found->second == proxy) m_routines.erase(found);
}

Routine NamedRoutines::Step(NamedRoutines* table, std::shared_ptr<Proxy> proxy) {
    for (;;) {
        if (!proxy->Finished() && proxy->running) {
            const Yield& current = proxy->enumerator.Current();
            const bool waiting =
                current.GetKind() == Yield::Kind::Custom && current.Custom() && !current.Custom()->IsDone();
            if (!waiting) {
                bool more = false;
                try {
                    more = proxy->enumerator.MoveNext();
                } catch (...) {
                    if (!table->m_rules.onStepError) {
                        table->Finish(proxy);
                        throw;
                    }
                    table->m_rules.onStepError(proxy->name, std::current_exception());
                }
                if (!more) proxy->finished = true;
            }
        }
        if (proxy->Finished()) {
            table->Finish(proxy);
            co_return;
        }
        co_yield proxy->enumerator.Current();
    }
}

Routine NamedRoutines::Register(Routine routine, std::string name, std::weak_ptr<SceneObject> owner) {
    if (m_routines.size() > kManyRoutines) m_rules.logError("Coroutine数量太多!");
    if (name.empty()) name = UniqueName("AnonymousCoroutine");
    if (m_routines.find(name) != m_routines.end()) {
        m_rules.logError(name + ", 失败!");
        Stop(name);
    }
    auto proxy = std::make_shared<Proxy>();
    proxy->name = name;
    proxy->enumerator = std::move(routine);
    proxy->owner = std::move(owner);
    m_routines[name] = proxy;
    return Step(this, std::move(proxy));
}

void NamedRoutines::Stop(std::string_view name) {
    auto found = m_routines.find(name);
    if (found == m_routines.end()) return;
    found->second->finished = true;
    m_routines.erase(found);
}

void NamedRoutines::StopAll() {
    auto routines = std::move(m_routines);
    m_routines.clear();
    for (auto& [name, proxy] : routines) proxy->finished = true;
}

void NamedRoutines::Suspend(std::string_view name) {
    if (auto found = m_routines.find(name); found != m_routines.end()) found->second->running = false;
}

void NamedRoutines::Resume(std::string_view name) {
    if (auto found = m_routines.find(name); found != m_routines.end()) found->second->running = true;
}

bool NamedRoutines::Has(std::string_view name) const { return m_routines.find(name) != m_routines.end(); }

size_t NamedRoutines::Count() const { return m_routines.size(); }

void NamedRoutines::Forget() { m_routines.clear(); }

std::string NamedRoutines::UniqueName(std::string_view prefix) {
    const int32_t id = m_idCounter++;
    return Format("{0}_{1}_{2}", prefix, id, DateTime::Now().Ticks());
}

}  // namespace Engine
