#pragma once
// A binary max-heap in an array: Pop always hands out an element that compares greatest.
// Elements compare through CompareTo (negative, zero, positive for less, equal,
// greater): a member a.CompareTo(b), through a pointer a->CompareTo(*b), or, for
// arithmetic types, their natural order. Ties follow fixed rules: an element never rises
// above an equal parent, and on the way down the left child wins a tie and an equal
// child is swapped up, so equal elements come out in the order they went in.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Qvn {

template <class T>
int CompareElements(const T& a, const T& b) {
    if constexpr (requires { a.CompareTo(b); }) {
        return static_cast<int>(a.CompareTo(b));
    } else if constexpr (requires { a->CompareTo(*b); }) {
        return static_cast<int>(a->CompareTo(*b));
    } else {
        static_assert(std::is_arithmetic_v<T>, "PriorityQueue elements need CompareTo");
        return a < b ? -1 : (b < a ? 1 : 0);
    }
}

template <class T>
class PriorityQueue {
public:
    // Fails with std::invalid_argument for a negative capacity.
    explicit PriorityQueue(int capability) : m_Capability(capability) {
        if (capability < 0) throw std::invalid_argument("PriorityQueue capacity must not be negative");
        m_Heap.resize(static_cast<std::size_t>(capability));
    }

    int Count() const { return m_Count; }
    int Capability() const { return m_Capability; }
    bool Empty() const { return m_Count < 1; }

    // Resets the used positions; the array keeps its length.
    void Clear() {
        for (int i = 0; i < m_Count; ++i) m_Heap[static_cast<std::size_t>(i)] = T{};
        m_Count = 0;
    }

    // Grows to newCapacity with the elements in place; never shrinks.
    void Resize(int newCapacity) {
        if (newCapacity <= m_Capability) return;
        m_Heap.resize(static_cast<std::size_t>(newCapacity));
        m_Capability = newCapacity;
    }

    // Doubles the array when full. A queue that cannot grow (capacity 0, or at the
    // largest size) refuses the element with std::length_error and stays as it was.
    void Push(T ele) {
        if (m_Count >= m_Capability) {
            const std::int64_t doubled = static_cast<std::int64_t>(m_Capability) * 2;
            if (doubled > m_Capability && doubled <= std::numeric_limits<int>::max()) {
                Resize(static_cast<int>(doubled));
            }
            if (m_Count >= m_Capability) throw std::length_error("PriorityQueue is full and cannot grow");
        }
        m_Heap[static_cast<std::size_t>(m_Count)] = std::move(ele);
        ++m_Count;
        ShiftUp(m_Count - 1);
    }

    // Fails with std::logic_error on an empty queue, which stays as it was.
    T Pop() {
        if (Empty()) throw std::logic_error("PriorityQueue is empty");
        --m_Count;
        Swap(0, m_Count);
        if (m_Count != 0) ShiftDown(0);
        // The former root leaves its slot; the queue keeps no hold on it.
        T top = std::move(At(m_Count));
        At(m_Count) = T{};
        return top;
    }

    // Fails with std::logic_error on an empty queue.
    const T& Peek() const {
        if (Empty()) throw std::logic_error("PriorityQueue is empty");
        return m_Heap.front();
    }

private:
    T& At(int pos) { return m_Heap[static_cast<std::size_t>(pos)]; }

    bool IsLeaf(int pos) const { return pos >= m_Count / 2 && pos < m_Count; }
    static int LeftChild(int pos) { return 2 * pos + 1; }
    static int RightChild(int pos) { return 2 * pos + 2; }
    static int Parent(int pos) { return (pos - 1) / 2; }

    void ShiftUp(int pos) {
        while (pos != 0) {
            const int parent = Parent(pos);
            if (CompareElements(At(pos), At(parent)) <= 0) return;
            Swap(pos, parent);
            pos = parent;
        }
    }

    void ShiftDown(int pos) {
        while (!IsLeaf(pos)) {
            int child = LeftChild(pos);
            const int right = RightChild(pos);
            if (right < m_Count && CompareElements(At(right), At(child)) > 0) child = right;
            if (CompareElements(At(pos), At(child)) > 0) return;
            Swap(pos, child);
            pos = child;
        }
    }

    void Swap(int a, int b) {
        using std::swap;
        swap(At(a), At(b));
    }

    int m_Count = 0;
    int m_Capability = 0;
    std::vector<T> m_Heap;
};

}  // namespace Qvn
