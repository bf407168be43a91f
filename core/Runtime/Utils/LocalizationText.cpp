/*
 * Keeps one shared text service behind a mutex and passes language, text and format requests to
 * it. Each request copies the shared pointer under the lock and calls the service after the lock
 * is released, so a service may call back into these functions, and a Set() meanwhile cannot
 * destroy it mid-call. Without a service, requests fall back to "en" and the key.
 */
#include "core/Runtime/Utils/LocalizationText.hpp"

#include <mutex>

#include "common/Runtime/Debug/D.hpp"

namespace Qvn {

std::string ILocalizationText::Format(std::string_view key, const Engine::FormatArg& arg) const {
    if (key.empty()) return std::string(key);
    const std::string pattern = Get(key);
    try {
        return Engine::Format(pattern, std::span<const Engine::FormatArg>(&arg, 1));
    } catch (const std::exception& e) {
        // Stays empty if the argument itself cannot be turned into text, so the error is still
        // logged and the key still returned.
        std::string argText;
        try {
            argText = Engine::FormatValue(arg);
        } catch (const std::exception&) {
        }
        D::Error(std::string_view("Locale format failed, key: {0}, arg: {1}, message: {2}"), key, argText,
                 std::string_view(e.what()));
        return std::string(key);
    }
}

namespace LocalizationText {
namespace {

// Built on first use, so Set() also works from another file's static initialiser.
std::mutex& ServiceLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ILocalizationText>& Service() {
    static std::shared_ptr<ILocalizationText> service;
    return service;
}

}  // namespace

void Set(std::shared_ptr<ILocalizationText> service) {
    std::lock_guard guard(ServiceLock());
    Service() = std::move(service);
}

std::shared_ptr<ILocalizationText> Current() {
    std::lock_guard guard(ServiceLock());
    return Service();
}

std::string CurrentLanguage() {
    auto service = Current();
    return service ? service->CurrentLanguage() : std::string("en");
}

std::string Get(std::string_view key) {
    auto service = Current();
    return service ? service->Get(key) : std::string(key);
}

std::string Format(std::string_view key, const Engine::FormatArg& arg) {
    if (key.empty()) return std::string(key);
    if (auto service = Current()) return service->Format(key, arg);
    // Without a service the key is its own pattern.
    struct KeysOnly final : ILocalizationText {
        std::string CurrentLanguage() const override { return "en"; }
        std::string Get(std::string_view k) const override { return std::string(k); }
    };
    // Reuses the base Format, so failures are logged the same way.
    return KeysOnly().Format(key, arg);
}

}  // namespace LocalizationText
}  // namespace Qvn
