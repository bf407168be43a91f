#include "engine/Module/PatchRuntime.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "engine/Module/Assembly.hpp"
#include "engine/Module/ModuleLoader.hpp"

namespace Engine {
namespace {

struct Point {
    std::string signature;
    PatchRuntime::Apply apply;
    PatchRuntime::Restore restore;
};

struct Runtime {
    std::mutex lock;
    std::map<std::string, Point, std::less<>> points;
    std::vector<std::string> patched;
    std::vector<std::shared_ptr<Module>> modules;  // kept: replaced code may still run
};

Runtime& R() {
    static Runtime* runtime = new Runtime();
    return *runtime;
}

}  // namespace

void PatchRuntime::Load(std::span<const uint8_t> bytes, bool checkNew) {
    if (bytes.empty()) throw PatchError("no bytes to patch with");
    std::string error;
    auto module = Module::LoadCopy(bytes, Assembly::PrivateFolder(), &error);
    if (!module) throw PatchError("cannot load the patch: " + error);
    auto table = reinterpret_cast<QvnPatchEntriesFn>(module->FindSymbol(kPatchEntriesSymbol));
    if (!table) throw PatchError("the patch has no table of replacements");
    size_t count = 0;
    const QvnPatchEntry* entries = table(&count);
    if (!entries) count = 0;

    auto& runtime = R();
    std::lock_guard guard(runtime.lock);
    std::vector<std::pair<std::string, void (*)()>> changes;
    for (size_t i = 0; i < count; ++i) {
        const auto& entry = entries[i];
        if (!entry.point || !entry.signature || !entry.function)
            throw PatchError("the patch has an empty entry");
        auto point = runtime.points.find(std::string_view(entry.point));
        if (point == runtime.points.end()) {
            if (checkNew) throw PatchError(std::string("the patch names an unknown method ") + entry.point);
            continue;
        }
        if (point->second.signature != entry.signature)
            throw PatchError(std::string("the patch for ") + entry.point + " has another signature");
        changes.emplace_back(point->first, entry.function);
    }
    for (const auto& [name, function] : changes) {
        runtime.points.find(name)->second.apply(function);
        std::erase(runtime.patched, name);
        runtime.patched.push_back(name);
    }
    runtime.modules.push_back(std::move(module));
}

void PatchRuntime::UnloadAll() {
    auto& runtime = R();
    std::lock_guard guard(runtime.lock);
    for (const auto& name : runtime.patched) {
        auto point = runtime.points.find(name);
        if (point != runtime.points.end()) point->second.restore();
    }
    runtime.patched.clear();
}

std::vector<std::string> PatchRuntime::PatchedPoints() {
    auto& runtime = R();
    std::lock_guard guard(runtime.lock);
    return runtime.patched;
}

void PatchRuntime::RegisterPoint(const std::string& name, const std::string& signature, Apply apply,
                                 Restore restore) {
    auto& runtime = R();
    std::lock_guard guard(runtime.lock);
    runtime.points[name] = Point{signature, std::move(apply), std::move(restore)};
}

void PatchRuntime::UnregisterPoint(const std::string& name) {
    auto& runtime = R();
    std::lock_guard guard(runtime.lock);
    runtime.points.erase(name);
    std::erase(runtime.patched, name);
}

}  // namespace Engine
