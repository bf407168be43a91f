#pragma once
// Base of everything the engine can destroy (scene objects, components, assets).
//
// "Destroyed" is a flag, as in the engine the framework was written for: a destroyed
// object may still be reachable through a shared_ptr somebody kept, but it counts as
// missing. Engine::IsAlive() is that test ("not null and not destroyed"); use it on weak
// handles instead of comparing pointers.

#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

class Object;
// Destroys an engine object now (SceneObject.hpp has the rules). Null is ignored.
void DestroyImmediate(Object* object);

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique per process, never reused.
    std::int64_t InstanceId() const { return m_instanceId; }
    bool Destroyed() const { return m_destroyed; }

    virtual const std::string& Name() const = 0;

protected:
    void MarkDestroyed() { m_destroyed = true; }
    // Does the destruction (DestroyImmediate, or Destroy at the end of the frame). The
    // default only marks the object destroyed.
    virtual void DestroyNow() { MarkDestroyed(); }

private:
    friend void DestroyImmediate(Object* object);

    std::int64_t m_instanceId;
    bool m_destroyed = false;
};

// Not null, not destroyed.
inline bool IsAlive(const Object* object) { return object != nullptr && !object->Destroyed(); }
template <class T>
bool IsAlive(const std::shared_ptr<T>& object) {
    return IsAlive(static_cast<const Object*>(object.get()));
}
template <class T>
bool IsAlive(const std::weak_ptr<T>& object) {
    return IsAlive(object.lock());
}

// A weak handle to an engine object (which must be owned by a shared_ptr, as every scene
// object and component is). Empty for nullptr.
template <class T>
std::weak_ptr<T> Weak(T* object) {
    if (object == nullptr) return {};
    return std::static_pointer_cast<T>(
        std::const_pointer_cast<Object>(static_cast<const Object*>(object)->shared_from_this()));
}

// A reference from one engine object to another (a component's target graphic, a scroll
// view's content): weak, and generation-checked through the destroyed flag, so Get() is
// nullptr once the target is destroyed or gone, never a dangling pointer. Deep copies of a
// tree point references inside the tree at the copies (Instantiate).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}                    // NOLINT: as assignable from null as a pointer is
    Ref(T* object) : m_weak(Weak(object)) {}  // NOLINT
    T* Get() const {
        auto s = m_weak.lock();
        return s && !s->Destroyed() ? s.get() : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

private:
    std::weak_ptr<T> m_weak;
};

}  // namespace Engine
