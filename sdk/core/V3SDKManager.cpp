#include "sdk/core/V3SDKManager.hpp"

#include <algorithm>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

using Utils::LogUtil;

std::string V3EventTypeName(V3EventType type) {
    switch (type) {
        case V3EventType::RefreshMail:
            return "RefreshMail";
        case V3EventType::NewMailToGroup:
            return "NewMailToGroup";
        case V3EventType::MailStatusChange:
            return "MailStatusChange";
        case V3EventType::GroupMemberLeave:
            return "GroupMemberLeave";
        case V3EventType::GroupMemberAdd:
            return "GroupMemberAdd";
        case V3EventType::SystemBufferText:
            return "SystemBufferText";
        case V3EventType::MailEnterMusRoom:
            return "MailEnterMusRoom";
        case V3EventType::MailLeaveMusRoom:
            return "MailLeaveMusRoom";
        case V3EventType::OnApplicationPause:
            return "OnApplicationPause";
        case V3EventType::OnApplicationQuit:
            return "OnApplicationQuit";
        case V3EventType::OnApplicationEnterForeground:
            return "OnApplicationEnterForeground";
        case V3EventType::OnApplicationEnterBackground:
            return "OnApplicationEnterBackground";
        case V3EventType::ZelGameTimeUpdated:
            return "ZelGameTimeUpdated";
        case V3EventType::OnAndroidBackPress:
            return "OnAndroidBackPress";
        case V3EventType::OnCharacterLogin:
            return "OnCharacterLogin";
    }
    return std::to_string(static_cast<int>(type));
}

V3SDKManager::V3SDKManager() = default;

V3SDKManager& V3SDKManager::Instance() {
    static V3SDKManager* instance = new V3SDKManager();  // lives for the process
    return *instance;
}

void V3SDKManager::SetListener(ListenerTable& table, EventListener listener, EventCallback callback) {
    for (auto& entry : table) {
        if (entry.first == listener) {
            entry.second = std::move(callback);
            return;
        }
    }
    table.emplace_back(listener, std::move(callback));
}

void V3SDKManager::RemoveListener(ListenerTable& table, EventListener listener) {
    table.erase(
        std::remove_if(table.begin(), table.end(), [&](const auto& e) { return e.first == listener; }),
        table.end());
}

void V3SDKManager::Fire(const ListenerTable& table, const EventArgs& args) {
    const ListenerTable copy = table;  // callbacks may change the live table
    for (const auto& [listener, callback] : copy) {
        if (callback) callback(args);
    }
}

void V3SDKManager::RegisterEvent(V3EventType type, EventCallback callback, EventListener listener) {
    SetListener(m_eventTable[type], listener, std::move(callback));
}

void V3SDKManager::RegisterEvent(const std::string& eventName, EventCallback callback,
                                 EventListener listener) {
    for (auto& [name, table] : m_eventList) {
        if (name == eventName) {
            SetListener(table, listener, std::move(callback));
            return;
        }
    }
    m_eventList.emplace_back(eventName, ListenerTable{});
    SetListener(m_eventList.back().second, listener, std::move(callback));
}

void V3SDKManager::UnregisterEvent(V3EventType type, EventListener listener) {
    auto it = m_eventTable.find(type);
    if (it != m_eventTable.end()) RemoveListener(it->second, listener);
}

void V3SDKManager::UnregisterEvent(const std::string& eventName, EventListener listener) {
    for (auto& [name, table] : m_eventList) {
        if (name == eventName) RemoveListener(table, listener);
    }
}

void V3SDKManager::UnregisterEvent(EventListener listener) {
    for (auto& [type, table] : m_eventTable) RemoveListener(table, listener);
}

void V3SDKManager::UnregisterEvent(V3EventType type) { m_eventTable.erase(type); }

void V3SDKManager::UnregisterEvent(const std::string& eventName) {
    std::erase_if(m_eventList, [&](const auto& e) { return e.first == eventName; });
}

void V3SDKManager::FireEvent(V3EventType type, const EventArgs& args) {
    auto it = m_eventTable.find(type);
    if (it == m_eventTable.end()) {
        if (auto* log = LogUtil::I()) log->Log("FireEvent(" + V3EventTypeName(type) + ")not exist!");
        return;
    }
    Fire(it->second, args);
}

void V3SDKManager::FireEvent(const std::string& eventName, const EventArgs& args) {
    for (const auto& [name, table] : m_eventList) {
        if (name == eventName) {
            Fire(table, args);
            return;
        }
    }
    if (auto* log = LogUtil::I()) log->Log("FireEvent(" + eventName + ")not exist!");
}

std::vector<std::string> V3SDKManager::GetEventNames() const {
    std::vector<std::string> names;
    names.reserve(m_eventList.size());
    for (const auto& entry : m_eventList) names.push_back(entry.first);
    return names;
}

void V3SDKManager::RegistNotificationListener(NotificationMethod method, NotificationDelegate callback) {
    std::lock_guard lock(m_notificationMutex);
    if (m_methodDict.contains(method)) return;
    m_methodList.push_back(method);
    m_methodDict.emplace(method, callback);
    auto next = std::make_shared<std::vector<NotificationDelegate>>(
        NotificationHandel ? *NotificationHandel : std::vector<NotificationDelegate>{});
    next->push_back(std::move(callback));
    NotificationHandel = std::move(next);
}

void V3SDKManager::PushNotification(V3NotificationType type, const std::any& obj) {
    std::shared_ptr<const std::vector<NotificationDelegate>> handlers;
    {
        std::lock_guard lock(m_notificationMutex);
        handlers = NotificationHandel;
    }
    if (!handlers) return;
    for (const auto& handler : *handlers) handler(type, obj);
}

void V3SDKManager::RemoveNotification(NotificationMethod method) {
    std::lock_guard lock(m_notificationMutex);
    auto it = std::find(m_methodList.begin(), m_methodList.end(), method);
    if (it == m_methodList.end()) return;
    const size_t index = static_cast<size_t>(it - m_methodList.begin());
    m_methodList.erase(it);
    m_methodDict.erase(method);
    auto next = std::make_shared<std::vector<NotificationDelegate>>(*NotificationHandel);
    next->erase(next->begin() + static_cast<std::ptrdiff_t>(index));
    NotificationHandel = next->empty() ? nullptr : std::move(next);
}

void V3SDKManager::RemoveAllNotification() {
    std::lock_guard lock(m_notificationMutex);
    NotificationHandel = nullptr;
    m_methodList.clear();
    m_methodDict.clear();
}

}  // namespace Zel
