#pragma once
// The module base of the client's SDK modules and the small interfaces they share with the
// host (SDKManager).

#include <any>
#include <functional>
#include <string>
#include <utility>

namespace SDK {

// What every module is given at start.
class ISDKContext {
public:
    virtual ~ISDKContext() = default;
    virtual bool Debug() const = 0;
};

// A module subscribes to an event by implementing its interface.
class ISDKEvent {
public:
    virtual ~ISDKEvent() = default;
};
class IApplicationFocus : public virtual ISDKEvent {
public:
    virtual void OnApplicationFocus(bool isFocus) = 0;
};
class IApplicationPause : public virtual ISDKEvent {
public:
    virtual void OnApplicationPause(bool isPause) = 0;
};
class ISDKContextChanged : public virtual ISDKEvent {
public:
    virtual void OnContextChanged(ISDKContext* context) = 0;
};

// A unit of work for the main thread.
class SDKAction {
public:
    using Action = std::function<void(const std::any&)>;
    SDKAction(Action action, std::any userdata)
        : m_Action(std::move(action)), m_UserData(std::move(userdata)) {}
    void Run() const {
        if (m_Action) m_Action(m_UserData);
    }

    Action m_Action;
    std::any m_UserData;
};

class SDKBase {
public:
    virtual ~SDKBase() = default;
    // Position in the start order.
    virtual int Order() const { return 0; }
    // The class name without namespace.
    virtual std::string Name() const = 0;
    virtual void Init(ISDKContext* context) {}
    virtual void Update() {}
    virtual void Release() {}

    static void RunOnMainThread(SDKAction action);
};

}  // namespace SDK
