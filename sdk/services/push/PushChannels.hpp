#pragma once
// The push channels of this system, each one object registered under its mode by
// Push::BootstrapInit: the Android vendor plug-ins, Firebase and Huawei. Java listeners call
// in on Java threads; the Android and Huawei channels hand their handler calls to the main
// thread, the Firebase channel calls its handlers on the Java thread.

#include <mutex>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/services/push/PushProxy.hpp"

namespace Zel {

class AndroidPushProxy : public Push::Proxy {
public:
    static constexpr const char* PluginFolder = "zel-plugin";
    AndroidPushProxy();
    void Init(SDKPush::InitCallBack cb, const std::optional<std::string>& text1,
              const std::optional<std::string>& text2, bool debugMode) override;
    void AddTokenReceived(SDKPush::OnTokenReceived handler) override;
    void RemoveTokenReceived(SDKPush::OnTokenReceived handler) override;
    // The plug-in's name (the first entry of the plug-in folder); throws when the folder is
    // empty or cannot be listed, none when the listing gives no array.
    std::optional<std::string> GetDeviceType() override;
    static std::string PluginName();

private:
    static void Initialize();
};

class FirebasePushProxy : public Push::Proxy {
public:
    FirebasePushProxy();
    void Init(SDKPush::InitCallBack cb, const std::optional<std::string>& text1,
              const std::optional<std::string>& text2, bool debugMode) override;
    void AddTokenReceived(SDKPush::OnTokenReceived handler) override { m_tokens.Add(handler); }
    void RemoveTokenReceived(SDKPush::OnTokenReceived handler) override { m_tokens.Remove(handler); }
    void AddMessageReceived(SDKPush::OnMessageReceived handler) override { m_messages.Add(handler); }
    void RemoveMessageReceived(SDKPush::OnMessageReceived handler) override { m_messages.Remove(handler); }

private:
    void OnToken(const std::string& token);
    Push::TokenHandlers m_tokens;
    Push::MessageHandlers m_messages;
};

class HuaweiHmsPush : public Push::Proxy {
public:
    HuaweiHmsPush();
    // text1 is the channel's app id.
    void Init(SDKPush::InitCallBack cb, const std::optional<std::string>& text1,
              const std::optional<std::string>& text2, bool debugMode) override;
    void AddTokenReceived(SDKPush::OnTokenReceived handler) override;
    void RemoveTokenReceived(SDKPush::OnTokenReceived handler) override;
    void AddMessageReceived(SDKPush::OnMessageReceived handler) override;
    void RemoveMessageReceived(SDKPush::OnMessageReceived handler) override;

private:
    void Initialize(const std::string& appId);
    Engine::JavaRef Activity();
    std::mutex m_mutex;
    std::optional<Engine::JavaRef> m_activity;
};

}  // namespace Zel
