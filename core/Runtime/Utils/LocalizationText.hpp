#pragma once
// The part of the localization service that the framework's number and duration texts
// use: the current language and texts by key. The localization manager installs itself
// here with Set(); until one is installed the language is "en" and every key reads as
// itself. Main thread only, like the texts built from it.

#include <memory>
#include <string>
#include <string_view>

#include "engine/Text/Format.hpp"

namespace Qvn {

class ILocalizationText {
public:
    virtual ~ILocalizationText() = default;
    // Code of the current language ("en", "cn", "sp", ...).
    virtual std::string CurrentLanguage() const = 0;
    // The text of key in the current language; the key itself when it has none. Never
    // fails.
    virtual std::string Get(std::string_view key) const = 0;
    // Get(key) used as a composite pattern with arg as {0}. A null or empty key comes back
    // unchanged; a pattern that does not accept the argument logs
    // "Locale format failed, key: {0}, arg: {1}, message: {2}" and gives the key.
    virtual std::string Format(std::string_view key, const Engine::FormatArg& arg) const;
};

namespace LocalizationText {

// Installs the process-wide service (nullptr removes it).
void Set(std::shared_ptr<ILocalizationText> service);
std::shared_ptr<ILocalizationText> Current();

// The installed service's answers, or "en" / the key itself without one.
std::string CurrentLanguage();
std::string Get(std::string_view key);
std::string Format(std::string_view key, const Engine::FormatArg& arg);

}  // namespace LocalizationText

}  // namespace Qvn
