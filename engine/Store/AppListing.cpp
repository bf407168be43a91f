/*
 * Keeps the product name in one mutex-guarded state; reads return a copy, so a later change cannot
 * disturb a caller's string.
 */
#include "engine/Store/AppListing.hpp"

#include <mutex>

namespace Engine {
namespace {
struct State {
    std::mutex mutex;
    std::string productName = "Qvn Client";
};
// Never deleted, so calls during static destruction still work.
State& TheState() {
    static State* state = new State();
    return *state;
}
}  // namespace

std::string AppListing::ProductName() {
    std::lock_guard lock(TheState().mutex);
    return TheState().productName;
}

void AppListing::SetProductName(std::string name) {
    std::lock_guard lock(TheState().mutex);
    TheState().productName = std::move(name);
}

}  // namespace Engine
