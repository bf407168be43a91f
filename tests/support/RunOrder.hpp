#pragma once
// Records the actions handed to the main thread in the order they run, and whether any of
// them ran off the live loop's thread.

#include <functional>
#include <string>
#include <vector>

#include "engine/Loop.hpp"

namespace QvnTest {

struct RunOrder {
    std::vector<std::string> names;  // main thread only
    bool offMain = false;

    std::function<void()> Action(std::string name) {
        return [this, name = std::move(name)] {
            offMain = offMain || !Engine::Loop::IsMainThread();
            names.push_back(name);
        };
    }
};

}  // namespace QvnTest
