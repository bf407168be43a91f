#pragma once
// A counting global operator new for benchmarks that report allocations per frame or per
// operation: the plain forms count, the array forms forward to them. Include it in the one
// source file of a benchmark program (it defines the replaceable operators).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace QvnBench {
inline std::atomic<std::int64_t> g_allocations{0};
}  // namespace QvnBench

void* operator new(std::size_t size) {
    QvnBench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
