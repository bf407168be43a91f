#pragma once
// A localization service with a settable language and texts, installed for one test.

#include <map>
#include <memory>
#include <string>

#include "core/Runtime/Utils/LocalizationText.hpp"

namespace QvnTest {

class FakeLocalization : public Qvn::ILocalizationText {
public:
    std::string language = "en";
    std::map<std::string, std::string, std::less<>> texts;
    mutable int gets = 0;

    std::string CurrentLanguage() const override { return language; }
    std::string Get(std::string_view key) const override {
        ++gets;
        auto it = texts.find(key);
        return it == texts.end() || it->second.empty() ? std::string(key) : it->second;
    }
};

// Installs a FakeLocalization for the scope and removes it afterwards.
class ScopedLocalization {
public:
    ScopedLocalization() : m_fake(std::make_shared<FakeLocalization>()) {
        Qvn::LocalizationText::Set(m_fake);
    }
    ~ScopedLocalization() { Qvn::LocalizationText::Set(nullptr); }
    FakeLocalization* operator->() { return m_fake.get(); }
    FakeLocalization& operator*() { return *m_fake; }

private:
    std::shared_ptr<FakeLocalization> m_fake;
};

}  // namespace QvnTest
