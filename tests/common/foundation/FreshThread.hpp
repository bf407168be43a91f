#pragma once
// Runs a test body on a new thread, so that per-thread pools start from their initial
// state. Failures inside are recorded by gtest as usual.

#include <thread>
#include <utility>

namespace QvnFoundationTest {

template <class F>
void InFreshThread(F&& body) {
    std::thread worker(std::forward<F>(body));
    worker.join();
}

}  // namespace QvnFoundationTest
