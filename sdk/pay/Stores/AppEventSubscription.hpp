#pragma once
// Subscribes a store channel to the app's background and foreground events for as long as
// it lives (the channel itself is the listener key, to unsubscribe with).

#include <memory>

#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

template <class Channel>
void SubscribeAppEvents(const std::shared_ptr<Channel>& channel) {
    std::weak_ptr<Channel> weak = channel;
    const void* owner = channel.get();
    V3SDKManager::Instance().RegisterEvent(
        V3EventType::OnApplicationEnterBackground,
        [weak](const EventArgs&) {
            if (auto self = weak.lock()) self->OnBackgroundChanged();
        },
        owner);
    V3SDKManager::Instance().RegisterEvent(
        V3EventType::OnApplicationEnterForeground,
        [weak](const EventArgs&) {
            if (auto self = weak.lock()) self->OnForegroundChanged();
        },
        owner);
}

}  // namespace Zel
