#pragma once
// The loader of the downloaded script assemblies and the lookups that reach the gameplay's
// types by name. Initialize loads, in this order, the metadata supplements, then every
// configured assembly, then calls the entry "HotFix.HotFixLogicMain"."Main" of each loaded
// one, so all entries run after all loads, in load order. An assembly loads at most once
// per process under a name.
//
// Files (resource paths read through ResourceImplement::LoadTextBytes, empty when missing):
//   supplement  MetaBundlePath + name + ".bytes"
//   assembly    BundlePath + name + ".dll.bytes", symbols ".dll.pdb.bytes" beside it
//   index       BundlePath + IndexFileName: the size and SHA-256 of every assembly file
//               (engine/Module/ModuleIndex.hpp); an assembly not matching it never loads.
// Raw files on the device (the persistent data folder + the folder without "Assets" + the
// name without ".dll" + ".dll.bytes") replace the resource, but only while
// AllowRawFiles is set: they are not downloaded and no index vouches for them.
//
// A missing, damaged or refused assembly makes Load throw, which ends the load sequence
// and faults the task of Initialize. Main thread.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Module/Assembly.hpp"
#include "engine/Task.hpp"

namespace QvnCore::Script::HotFix {

// Reads a resource's bytes; empty when it is missing.
using LoadBytes = std::function<std::vector<uint8_t>(const std::string& path)>;

struct ResourceImplement {
    static inline LoadBytes LoadTextBytes;
};

}  // namespace QvnCore::Script::HotFix

namespace HotFix {

// A member asked for by name that the type does not have.
class MissingMemberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that failed the index, or a file name that is not one path component.
class AssemblyRefusedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HotFixMgr {
public:
    using LoadBytes = QvnCore::Script::HotFix::LoadBytes;
    using Predicate = std::function<bool(const std::string& assemblyName)>;

    static constexpr const char* EntryTypeName = "HotFix.HotFixLogicMain";
    static constexpr const char* EntryMethodName = "Main";
    static constexpr const char* IndexFileName = "hotfix.index";

    // Raw override files are honoured. Default: on in debug builds, off otherwise.
#ifdef NDEBUG
    static inline bool AllowRawFiles = false;
#else
    static inline bool AllowRawFiles = true;
#endif

    // Completes at once when HotUpdateConfig::bUseHotFix is false. Otherwise empties the
    // name cache, stores the loader and runs the load sequence; with isSync false one frame
    // passes after each item. `predicate` (may be empty) picks the assemblies to load now.
    static Engine::Task<void> Initialize(LoadBytes LoadTextBytes, bool isSync, Predicate predicate,
                                         bool loadPdb);

    // The configured hot-update names without ".dll" (cached until the next Initialize).
    static const std::vector<std::string>& HotupdateDllNames();

    // Loads one assembly (and calls its entry when callMain); true when it is loaded, also
    // when it was loaded before. False for a name that is not one path component.
    static bool Load(const std::string& dllName, bool callMain, bool loadPdb);

    static std::shared_ptr<Engine::Assembly> GetAssembly(std::string_view assemblyName);
    static void UpdateAssembly(const std::string& assemblyName, std::shared_ptr<Engine::Assembly> assembly);
    static const Engine::ModuleType* GetType(std::string_view assemblyName, std::string_view typeName);

    // An instance made with the public constructor taking rArgs; empty when the type is
    // missing. Throws MissingMemberError when no constructor takes rArgs.
    static Engine::ObjectRef Instantiate(std::string_view assemblyName, std::string_view rTypeName,
                                         Engine::Arguments rArgs = {});
    // The same converted to T; nullptr when the type is missing. Throws std::bad_cast when
    // the object made is not a T.
    template <class T>
    static std::shared_ptr<T> Instantiate(std::string_view assemblyName, std::string_view rTypeName,
                                          Engine::Arguments rArgs = {}) {
        const auto object = Instantiate(assemblyName, rTypeName, std::move(rArgs));
        if (!object) return nullptr;
        auto typed = object.template As<T>();
        if (!typed) throw std::bad_cast();
        return typed;
    }

    // Calls an instance method (public or not) taking rArgs. Throws MissingMemberError.
    static std::any Invoke(const Engine::ObjectRef& rObj, std::string_view rMethodName,
                           Engine::Arguments rArgs = {});
    static std::any InvokeParent(const Engine::ObjectRef& rObj, std::string_view rMethodName,
                                 Engine::Arguments rArgs = {});
    // Calls a static method; an empty result when the type is missing. Throws
    // MissingMemberError when it has no such method.
    static std::any InvokeStatic(std::string_view assemblyName, std::string_view rTypeName,
                                 std::string_view rMethodName, Engine::Arguments rArgs = {});

    // Logs that a component of the gameplay started before its assembly was loaded.
    static void WarnWrongInitTime(const Engine::Component& component, std::string_view assemblyName);

    // Every assembly loaded through this class, in load order, with its name.
    static std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>> LoadedDlls();

    // A fresh process (tests): forgets the loaded assemblies, the cache and the loader.
    static void ResetForTests();

private:
    static void CallMain(const std::shared_ptr<Engine::Assembly>& assembly);
    static Engine::Task<void> LoadSequence(bool isSync, Predicate predicate, bool loadPdb);
};

}  // namespace HotFix
