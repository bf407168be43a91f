#pragma once
// Holds an object without keeping it alive; reads as empty once the last owner is gone.

#include <memory>

namespace Qvn {

class WeakRef {
public:
    WeakRef() = default;
    template <class T>
    explicit WeakRef(const std::shared_ptr<T>& target) : _reference(target) {}

    bool IsAlive() const { return !_reference.expired(); }
    // The object, or null.
    std::shared_ptr<void> Target() const { return _reference.lock(); }
    template <class T>
    std::shared_ptr<T> Target() const {
        return std::static_pointer_cast<T>(_reference.lock());
    }
    template <class T>
    void SetTarget(const std::shared_ptr<T>& target) {
        _reference = target;
    }

private:
    std::weak_ptr<void> _reference;
};

}  // namespace Qvn
