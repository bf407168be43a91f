#pragma once
// A scene component through which patched or downloaded code receives the engine's
// callbacks of a scene object, by naming a target class (targetClass, set with the object
// before it wakes). At creation the bridge asks CallbackBridgeFactory for the target; a
// target it gets is given the bridge's data and then its creation callback. Later
// callbacks go to the target when there is one, and nowhere otherwise.

#include <memory>
#include <string>

#include "common/Runtime/Utils/StringMixedDictionary.hpp"
#include "engine/Component.hpp"

namespace HotFix {

class CallbackBridgeData : public StringMixedDictionary {};

class ICallbackTarget {
public:
    virtual ~ICallbackTarget() = default;
    virtual std::shared_ptr<CallbackBridgeData> data() const = 0;
    virtual void set_data(std::shared_ptr<CallbackBridgeData> value) = 0;
    virtual void Awake() = 0;
    virtual void Start() = 0;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void LateUpdate() = 0;
    virtual void OnEnable() = 0;
    virtual void OnDisable() = 0;
    virtual void OnDestroy() = 0;
};

// Maps a target class name to a new target. The build tooling's table is empty, so every
// name is logged as unknown and answered with nullptr.
class CallbackBridgeFactory {
public:
    static std::shared_ptr<ICallbackTarget> Create(const std::string& className);
};

class CallbackBridge : public Engine::Component {
public:
    std::string targetClass;
    std::shared_ptr<ICallbackTarget> target;
    std::shared_ptr<CallbackBridgeData> data;

    bool HasValue(const std::string& key) const { return data && data->contains(key); }

    template <class T>
    T GetValue(const std::string& key) const {
        T value{};
        TryGetValue(key, value);
        return value;
    }
    template <class T>
    bool TryGetValue(const std::string& key, T& value) const {
        value = T{};
        if (!HasValue(key)) return false;
        value = data->at(key).template GetValue<T>();
        return true;
    }
    template <class T>
    void SetValue(const std::string& key, T value) {
        if (!data) data = std::make_shared<CallbackBridgeData>();
        if (data->contains(key))
            data->at(key).SetValue<T>(std::move(value));
        else
            data->Add(key, Qvn::MixedValue::New<T>(std::move(value)));
    }

    // The engine stand-in has no physics step; its host calls this once per step.
    void FixedUpdate();

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace HotFix
