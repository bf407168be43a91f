#pragma once
// An iterator that fails instead of walking freed memory: it remembers its collection's
// change counter when made and throws CollectionChangedError at its next step (or read)
// once the collection has changed. Collections bump the counter on every change that
// could move, add or drop an element.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/Runtime/Collection/CollectionErrors.hpp"

namespace Qvn {

// Projections for maps: the key or the value of a stored pair.
struct FirstOf {
    template <class P>
    constexpr auto& operator()(P& pair) const noexcept {
        return pair.first;
    }
};
struct SecondOf {
    template <class P>
    constexpr auto& operator()(P& pair) const noexcept {
        return pair.second;
    }
};

template <class It, class Proj = std::identity>
class VersionedIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using difference_type = std::ptrdiff_t;
    using reference = decltype(std::invoke(std::declval<const Proj&>(), *std::declval<const It&>()));
    using value_type = std::remove_cvref_t<reference>;

    VersionedIterator() = default;
    VersionedIterator(It it, const std::uint64_t* version)
        : m_it(std::move(it)), m_version(version), m_expected(version ? *version : 0) {}

    reference operator*() const {
        Check();
        return std::invoke(Proj{}, *m_it);
    }
    auto operator->() const requires std::is_lvalue_reference_v<reference> { return std::addressof(**this); }
    VersionedIterator& operator++() {
        Check();
        ++m_it;
        return *this;
    }
    VersionedIterator operator++(int) {
        VersionedIterator copy = *this;
        ++*this;
        return copy;
    }
    friend bool operator==(const VersionedIterator& a, const VersionedIterator& b) {
        a.Check();
        b.Check();
        return a.m_it == b.m_it;
    }

    // The wrapped iterator, for the owning collection's own use.
    const It& Base() const {
        Check();
        return m_it;
    }

private:
    void Check() const {
        if (m_version && *m_version != m_expected) throw CollectionChangedError();
    }

    It m_it{};
    const std::uint64_t* m_version = nullptr;
    std::uint64_t m_expected = 0;
};

// A live view of a container through checked iterators: every begin() starts from the
// container as it is then, so the view may be kept across changes like a managed
// collection's key or value view.
template <class Container, class Proj = std::identity>
class VersionedView {
public:
    using iterator = VersionedIterator<decltype(std::begin(std::declval<Container&>())), Proj>;

    VersionedView(Container& container, const std::uint64_t& version)
        : m_container(&container), m_version(&version) {}

    iterator begin() const { return iterator(std::begin(*m_container), m_version); }
    iterator end() const { return iterator(std::end(*m_container), m_version); }
    std::size_t size() const { return std::size(*m_container); }
    bool empty() const { return size() == 0; }

private:
    Container* m_container;
    const std::uint64_t* m_version;
};

}  // namespace Qvn
