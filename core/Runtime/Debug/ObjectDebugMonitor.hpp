#pragma once
// A component whose text form is that of the object it watches (a cache pool, say): the
// object's own ToString when it has one, else its dump; "null" without a target.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/Runtime/Debug/Dumper.hpp"
#include "engine/Component.hpp"

namespace Qvn {

class ObjectDebugMonitor : public Engine::Component {
public:
    template <class T>
    void SetTarget(std::shared_ptr<T> target) {
        if (!target) {
            _target = nullptr;
            return;
        }
        _target = [held = std::move(target)]() -> std::string {
            if constexpr (requires(const T& t) { t.ToString(); })
                return std::string(held->ToString());
            else
                return Dumper::DumpAsString(std::shared_ptr<const T>(held));
        };
    }
    std::string ToString() const { return _target ? _target() : "null"; }

private:
    std::function<std::string()> _target;
};

}  // namespace Qvn
