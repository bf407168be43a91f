#pragma once
// The stand-in for the method-patching runtime: built-in functions declared as patch
// points can be replaced by downloaded method patches, and every replacement undone.
// A patch is a native module (loaded from a private copy of bytes the caller has checked,
// ModuleLoader.hpp) that exports its table of replacements:
//
//   int32_t Better(int32_t x) { return x + 1; }
//   static const QvnPatchEntry kPatches[] = {
//       {"Game.Rules.Score", QVN_PATCH_SIGNATURE(int32_t(int32_t)), reinterpret_cast<void (*)()>(&Better)}};
//   extern "C" QVN_MODULE_EXPORT const QvnPatchEntry* qvn_patch_entries(size_t* count) { ... }
//
// and the built-in side:
//
//   int32_t Score(int32_t x) { return x; }
//   Engine::PatchPoint<int32_t(int32_t)> g_score("Game.Rules.Score", &Score);   // call g_score(3)
//
// A patch is applied whole or not at all: an entry whose signature differs from its point's
// refuses the patch; with checkNew an entry naming no point of this process refuses it too,
// without it such entries are skipped. Patch modules stay loaded for the process (code may
// still run from them); UnloadAll only restores the originals. Any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Module/ModuleAbi.hpp"

extern "C" {
struct QvnPatchEntry {
    const char* point;
    const char* signature;
    void (*function)();
};
using QvnPatchEntriesFn = const QvnPatchEntry* (*)(size_t* count);
}

// The signature text of a function type, the same in host and patch.
#define QVN_PATCH_SIGNATURE(...) typeid(__VA_ARGS__).name()

namespace Engine {

inline constexpr const char* kPatchEntriesSymbol = "qvn_patch_entries";

class PatchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PatchRuntime {
public:
    using Apply = std::function<void(void (*replacement)())>;
    using Restore = std::function<void()>;

    // Applies the patch module in `bytes`. Throws PatchError when it does not load, has no
    // table, or is refused (see above).
    static void Load(std::span<const uint8_t> bytes, bool checkNew);
    // Every patched point back to its original.
    static void UnloadAll();
    // Names of the points replaced now, in the order they were patched.
    static std::vector<std::string> PatchedPoints();

    // Used by PatchPoint.
    static void RegisterPoint(const std::string& name, const std::string& signature, Apply apply,
                              Restore restore);
    static void UnregisterPoint(const std::string& name);
};

template <class F>
class PatchPoint;

template <class R, class... A>
class PatchPoint<R(A...)> {
public:
    using Function = R (*)(A...);

    PatchPoint(std::string name, Function original) : m_name(std::move(name)), m_original(original) {
        m_current.store(original);
        PatchRuntime::RegisterPoint(
            m_name, QVN_PATCH_SIGNATURE(R(A...)),
            [this](void (*replacement)()) { m_current.store(reinterpret_cast<Function>(replacement)); },
            [this] { m_current.store(m_original); });
    }
    ~PatchPoint() { PatchRuntime::UnregisterPoint(m_name); }
    PatchPoint(const PatchPoint&) = delete;
    PatchPoint& operator=(const PatchPoint&) = delete;

    R operator()(A... args) const { return m_current.load()(std::forward<A>(args)...); }
    bool IsPatched() const { return m_current.load() != m_original; }

private:
    std::string m_name;
    Function m_original;
    std::atomic<Function> m_current{nullptr};
};

}  // namespace Engine
