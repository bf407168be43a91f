#pragma once
// The single-instance holder for scene components: a component type T derives from
// SingletonComponent<T>, and the component registers itself when the engine wakes it.
// A later component of the same type replaces the first; a destroyed one reads as none.
//
//     class AudioMgr : public Qvn::SingletonComponent<AudioMgr> { ... };
//
// A subclass that overrides Awake keeps the registration by calling the base's Awake.

#include <memory>

#include "engine/Backtrace.hpp"
#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Object.hpp"

namespace Qvn {

template <class T>
class SingletonComponent : public Engine::Component {
public:
    // The registered component; nullptr (and an error line, each call) when none was
    // woken yet or it was destroyed.
    static T* Instance() {
        auto instance = mInstance.lock();
        if (!Engine::IsAlive(instance)) {
            Engine::Log::Error("SingletonMonoBehaviour Object have no be init. type = " +
                               Engine::TypeName(typeid(T)));
            return nullptr;
        }
        return instance.get();
    }
    void CleanInstance() { mInstance.reset(); }

protected:
    void Awake() override {
        T* self = GetComponent<T>();
        mInstance =
            self ? std::weak_ptr<T>(std::static_pointer_cast<T>(Engine::Weak<Engine::Component>(self).lock()))
                 : std::weak_ptr<T>();
    }

private:
    static inline std::weak_ptr<T> mInstance;
};

}  // namespace Qvn
