#pragma once
// A short list of texts (a bundle's dependencies) that either owns its texts or views texts
// that the record holding it keeps alive (a manifest reader's text and view blocks): a read
// record then costs one view per text and no allocation. A copy or a move of a viewing list
// owns its texts, so only the record the reader made views the blocks it keeps.

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn::ResourceManagement {

class TextList {
public:
    using value_type = std::string_view;
    using const_iterator = const std::string_view*;
    using iterator = const_iterator;

    TextList() = default;
    TextList(const std::vector<std::string>& texts) {  // NOLINT: implicit, as the vector it was
        for (const auto& text : texts) push_back(text);
    }
    TextList(const TextList& other) { CopyFrom(other); }
    // Not noexcept: a viewing list copies its texts.
    TextList(TextList&& other) { TakeFrom(other); }
    TextList& operator=(const TextList& other) {
        if (this != &other) {
            TextList copy(other);
            TakeFrom(copy);
        }
        return *this;
    }
    TextList& operator=(TextList&& other) {
        if (this != &other) TakeFrom(other);
        return *this;
    }

    // The list views `count` views at `items` from now on; the caller keeps them and their
    // texts alive for as long as this list (not its copies) exists.
    void View(const std::string_view* items, size_t count) {
        m_owned.reset();
        m_items = count ? items : nullptr;
        m_count = count;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const_iterator begin() const { return m_items; }
    const_iterator end() const { return m_items + m_count; }
    std::string_view operator[](size_t i) const { return m_items[i]; }
    void reserve(size_t) {}

    void push_back(std::string_view text) {
        if (!m_owned) Own();
        m_owned->texts.emplace_back(text);
        m_owned->views.emplace_back(m_owned->texts.back());
        m_items = m_owned->views.data();
        ++m_count;
    }
    void clear() {
        m_owned.reset();
        m_items = nullptr;
        m_count = 0;
    }
    std::vector<std::string> ToVector() const { return {begin(), end()}; }

    friend bool operator==(const TextList& a, const TextList& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const TextList& a, const std::vector<std::string>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    struct Owned {
        std::deque<std::string> texts;  // never moves a text on growth
        std::vector<std::string_view> views;
    };

    // Copies viewed texts into a list of its own.
    void Own() {
        auto owned = std::make_unique<Owned>();
        for (std::string_view text : *this) {
            owned->texts.emplace_back(text);
            owned->views.emplace_back(owned->texts.back());
        }
        m_owned = std::move(owned);
        m_items = m_owned->views.empty() ? nullptr : m_owned->views.data();
    }
    void CopyFrom(const TextList& other) {
        m_items = other.m_items;
        m_count = other.m_count;
        if (m_count) Own();
    }
    void TakeFrom(TextList& other) {
        if (other.m_owned) {
            m_owned = std::move(other.m_owned);
            m_items = other.m_items;
            m_count = other.m_count;
        } else {
            m_owned.reset();
            m_items = other.m_items;
            m_count = other.m_count;
            if (m_count) Own();
        }
        other.m_items = nullptr;
        other.m_count = 0;
    }

    const std::string_view* m_items = nullptr;
    size_t m_count = 0;
    std::unique_ptr<Owned> m_owned;
};

}  // namespace Qvn::ResourceManagement
