#pragma once
// Single-instance holders for managers. A manager M derives from the holder over M, so
// the holder's state is per manager type:
//
//     class GameApp : public Qvn::Utility::Singleton<GameApp> { ... };
//     GameApp::I()->Init();
//
// The accessors hand out shared_ptrs: Release drops only the holder's reference, so a
// caller in the middle of using the old instance (even the instance itself, calling
// CleanInstance) keeps a live object. First use from several threads makes one instance.

#include <memory>
#include <mutex>

namespace Qvn::Utility {

template <class T>
class Singleton {
public:
    // The instance, made with T's default constructor on first use.
    static std::shared_ptr<T> I() {
        std::lock_guard lock(s_mutex);
        if (!s_instance) s_instance = std::make_shared<T>();
        return s_instance;
    }
    // The instance without making one; null when none was made or registered.
    static std::shared_ptr<T> Ins() {
        std::lock_guard lock(s_mutex);
        return s_instance;
    }
    // Replaces any earlier instance.
    static void RegisterSingleton(std::shared_ptr<T> singleton) {
        std::lock_guard lock(s_mutex);
        s_instance.swap(singleton);
    }
    // The next I() makes a fresh instance.
    static void Release() {
        std::shared_ptr<T> dropped;
        std::lock_guard lock(s_mutex);
        s_instance.swap(dropped);
    }

protected:
    Singleton() = default;

private:
    static inline std::mutex s_mutex;
    static inline std::shared_ptr<T> s_instance;
};

}  // namespace Qvn::Utility

// The second plain holder (accessor Instance), used by the resource system's
// instantiation queue.
template <class T>
class Singleton {
public:
    static std::shared_ptr<T> Instance() {
        std::lock_guard lock(s_mutex);
        if (!mInstance) mInstance = std::make_shared<T>();
        return mInstance;
    }
    // Drops the holder's reference; the next Instance() makes a new one.
    void CleanInstance() {
        std::shared_ptr<T> dropped;
        {
            std::lock_guard lock(s_mutex);
            mInstance.swap(dropped);
        }
        // `dropped` may be the last owner of this very object; nothing follows.
    }

protected:
    Singleton() = default;

private:
    static inline std::mutex s_mutex;
    static inline std::shared_ptr<T> mInstance;
};
