/*
 * Loads the hot-update assemblies and gives access to their types by name. Initialize stores the
 * resource loader and starts LoadSequence, which applies metadata, loads the assemblies and then
 * runs their entry points. Load takes an assembly from a raw override file or from the resource
 * loader, and records it in a static list. GetAssembly, GetType and the instantiate and invoke
 * calls all start from that list.
 */
#include "infrastructure/HotFix/HotFixMgr.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Format.hpp"
#include "engine/TypeRegistry.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "infrastructure/HotFix/ReflectionAssist.hpp"

namespace HotFix {
namespace {

using QvnCore::Script::HotFix::ResourceImplement;

// hotupdateDllNames is a cache built from the config, while m_LoadedDll holds the results in load
// order. Names in the cache carry no ".dll", and lookups compare them exactly, so "Game" and
// "Game.dll" are different names.
struct State {
    std::vector<std::string> hotupdateDllNames;
    bool namesCached = false;
    std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>> m_LoadedDll;
};

State& S() {
    static State state;
    return state;
}

// Never returns null: without a config instance, callers share one default-constructed config.
std::shared_ptr<Qvn::HotUpdateConfig> Config() {
    auto config = Qvn::HotUpdateConfig::Instance();
    if (config) return config;
    static const auto fallback = std::make_shared<Qvn::HotUpdateConfig>();
    return fallback;
}

std::string RemoveAll(std::string text, std::string_view part) {
    // Searches from the start after each removal, so text that joins up into a new match goes too:
    // ".d.dllll" becomes ".dll" and then nothing. The part must not be empty, or the loop would
    // not end.
    for (size_t pos; (pos = text.find(part)) != std::string::npos;) text.erase(pos, part.size());
    return text;
}

std::string ReplaceSuffix(const std::string& text, std::string_view suffix, std::string_view with) {
    if (text.size() < suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return text;
    // For example, "Game.dll.bytes" becomes "Game.dll.pdb.bytes" when ".dll.bytes" is replaced.
    // Text without the suffix comes back unchanged.
    return text.substr(0, text.size() - suffix.size()) + std::string(with);
}

// The raw override of an assembly file: the persistent data folder + the folder without
// "Assets" + the name without ".dll" + ".dll.bytes".
std::string RawPath(const std::string& folder, const std::string& name) {
    // Folder "Assets/Code/" and name "Game.dll" give the data path followed by
    // "/Code/Game.dll.bytes". No separator is added, so the folder must bring its own.
    return Engine::Application::PersistentDataPath() + RemoveAll(folder, "Assets") + RemoveAll(name, ".dll") +
           ".dll.bytes";
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a file system error read as "not a file" instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

std::vector<uint8_t> LoadResource(const std::string& path) {
    // No loader gives the same empty result as no data, and callers treat both as missing.
    if (!ResourceImplement::LoadTextBytes) return {};
    return ResourceImplement::LoadTextBytes(path);
}

// The downloaded assembly file's bytes, checked against the index beside it.
void CheckAgainstIndex(const std::string& folder, const std::string& fileName,
                       std::span<const uint8_t> bytes) {
    // The index is read again for each assembly. An absent or unreadable index refuses the
    // assembly just as a failed comparison does.
    const auto indexBytes = LoadResource(folder + HotFixMgr::IndexFileName);
    std::string error;
    auto index = indexBytes.empty() ? std::nullopt : Engine::ModuleIndex::Parse(indexBytes, &error);
    if (!index) {
        throw AssemblyRefusedError(
            "refused " + fileName + ": " +
            (indexBytes.empty() ? "no index " + folder + HotFixMgr::IndexFileName : error));
    }
    // Verify answers with an error text, which is empty when it has no objection to the bytes.
    error = index->Verify(fileName, bytes);
    if (!error.empty()) throw AssemblyRefusedError("refused " + error);
}

std::string TypeNameOf(const Engine::Component& component) {
    // Prefers the registered name, then the demangled C++ name, and last the raw typeid name.
    if (auto info = Engine::TypeRegistry::FindByTypeIndex(typeid(component))) return info->fullName;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(component).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(component).name();
    // __cxa_demangle allocates its result with malloc, so it must be released with free; a null
    // result is fine here.
    std::free(demangled);
    return name;
}

}  // namespace

Engine::Task<void> HotFixMgr::Initialize(LoadBytes LoadTextBytes, bool isSync, Predicate predicate,
                                         bool loadPdb) {
    QVN_ASSERT_MAIN_THREAD();
    // With hot updates switched off nothing is stored, not even the loader, and the caller gets a
    // finished task.
    if (!Qvn::HotUpdateConfig::bUseHotFix) return Engine::CompletedTask();
    // The names are dropped so that LoadSequence reads them from the config as it is now.
    // Assemblies already loaded stay in their list, so Load will not load them twice.
    S().hotupdateDllNames.clear();
    S().namesCached = false;
    ResourceImplement::LoadTextBytes = std::move(LoadTextBytes);
    return LoadSequence(isSync, std::move(predicate), loadPdb);
}

Engine::Task<void> HotFixMgr::LoadSequence(bool isSync, Predicate predicate, bool loadPdb) {
    // Runs in three passes: metadata, assemblies, entry points. An exception from Load ends the
    // sequence, so the later assemblies are not loaded and no entry point runs. The config pointer
    // is held across the frames between steps.
    const auto config = Config();
    for (const auto& name : config->AOTAssemblys) {
        // The raw path always ends in ".dll.bytes", but the resource path adds just ".bytes" to
        // the configured name. "Core.dll" leads to "Core.dll.bytes" in both, while "Core" would be
        // looked up as "Core.bytes" in the resources.
        const std::string raw = RawPath(config->MetaBundlePath, name);
        std::vector<uint8_t> bytes;
        if (AllowRawFiles && Engine::PathSafety::IsSafeComponent(name) && IsFile(raw))
            bytes = ReadFile(raw);
        else
            bytes = LoadResource(config->MetaBundlePath + name + ".bytes");
        const auto mode = Engine::MetadataMode::SuperSet;
        // The result is only logged; a metadata result that reports failure does not stop the
        // sequence.
        const auto result = Engine::Assembly::LoadMetadata(bytes, mode);
        if (auto* d = Qvn::D::I())
            d->Log(Engine::Format("load metadata for aot assembly {0} mode:{1} result:{2}", name,
                                  Engine::MetadataModeName(mode), Engine::MetadataResultName(result)),
                   "Load");
        // Spreads the work over frames, one item each. In sync mode no wait is reached, so the
        // sequence completes without giving up a frame.
        if (!isSync) co_await Engine::NextFrame();
    }

    std::vector<std::string> remembered;
    for (const auto& name : HotupdateDllNames()) {
        // A refused name is neither loaded nor given its entry call here; a caller that wants it
        // later has to call Load itself.
        if (predicate && !predicate(name)) continue;
        const auto& skip = config->CannotAutoLoadDllNames;
        // The names compared here have lost their ".dll", so an entry in CannotAutoLoadDllNames
        // matches only when written without it.
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        Load(name, false, loadPdb);
        remembered.push_back(name);
        if (!isSync) co_await Engine::NextFrame();
    }

    // Entry points wait until every selected assembly is loaded, so the first one can already use
    // types from the last. A name whose Load returned false is not in the list and is passed over.
    for (const auto& name : remembered) {
        for (const auto& [loadedName, assembly] : S().m_LoadedDll) {
            if (loadedName != name) continue;
            CallMain(assembly);
            break;
        }
    }
}

const std::vector<std::string>& HotFixMgr::HotupdateDllNames() {
    auto& state = S();
    // An empty list is not treated as cached, so the config is asked again on the next call. The
    // returned reference is to the shared list, which Initialize clears, so that must not happen
    // while a caller is still walking it.
    if (!state.namesCached || state.hotupdateDllNames.empty()) {
        const auto config = Config();
        state.hotupdateDllNames.clear();
        for (const auto* list : {&config->HotupdateDllNames, &config->HotupdateAsmdefNames})
            for (const auto& name : *list) state.hotupdateDllNames.push_back(RemoveAll(name, ".dll"));
        state.namesCached = true;
    }
    return state.hotupdateDllNames;
}

bool HotFixMgr::Load(const std::string& dllName, bool callMain, bool loadPdb) {
    QVN_ASSERT_MAIN_THREAD();
    // Loading twice is harmless: the second call returns true without reading anything, and
    // callMain has no effect then.
    for (const auto& entry : S().m_LoadedDll)
        if (entry.first == dllName) return true;
    // The name becomes part of a file path below, so it has to be a single path component. This
    // case returns false, while missing bytes or a refused assembly throw.
    if (!Engine::PathSafety::IsSafeComponent(dllName)) {
        Engine::Log::Error("load dll refused, not a file name: " + dllName);
        return false;
    }
    Engine::Log::Info("load dll " + dllName);
    const auto config = Config();
    const std::string raw = RawPath(config->BundlePath, dllName);
    // A raw file takes precedence over the resource when AllowRawFiles permits it.
    const bool useRaw = AllowRawFiles && IsFile(raw);
    std::shared_ptr<Engine::Assembly> assembly;
    if (useRaw) {
        Engine::Log::Info("loading raw dll " + dllName + " hotfix ...");
        const auto bytes = ReadFile(raw);
        const std::string rawPdb = ReplaceSuffix(raw, ".dll.bytes", ".dll.pdb.bytes");
        std::vector<uint8_t> symbols;
        // Raw symbols are used whenever they lie beside the assembly, whatever loadPdb says; on
        // the resource path loadPdb decides.
        if (IsFile(rawPdb)) {
            symbols = ReadFile(rawPdb);
            Engine::Log::Info("loading raw dll " + dllName + " pdb hotfix ...");
        }
        assembly = Engine::Assembly::Load(dllName, bytes, symbols);
    } else {
        const std::string fileName = dllName + ".dll.bytes";
        const std::string path = config->BundlePath + fileName;
        const auto bytes = LoadResource(path);
        // Empty data is an error here, not a skipped assembly, so the exception reaches the caller
        // of Load or of the sequence.
        if (bytes.empty())
            throw Engine::BadImageError("no bytes for the assembly " + dllName + " at " + path);
        // Must come before Assembly::Load, so that bytes the index does not confirm are never
        // loaded. The index is asked for the full file name, such as "Game.dll.bytes".
        CheckAgainstIndex(config->BundlePath, fileName, bytes);
        std::vector<uint8_t> symbols;
        if (loadPdb) symbols = LoadResource(ReplaceSuffix(path, ".dll.bytes", ".dll.pdb.bytes"));
        assembly = Engine::Assembly::Load(dllName, bytes, symbols);
    }
    if (!assembly) return false;
    // Recorded before the entry point runs, because CallMain finds the entry type through this
    // list and the entry code may look up its own assembly.
    S().m_LoadedDll.emplace_back(dllName, assembly);
    if (callMain) CallMain(assembly);
    return true;
}

std::shared_ptr<Engine::Assembly> HotFixMgr::GetAssembly(std::string_view assemblyName) {
    for (const auto& [name, assembly] : S().m_LoadedDll)
        if (name == assemblyName) return assembly;
    // A hot-update assembly that is not loaded yet gives null instead of a process assembly of the
    // same name. Other names fall through to the process.
    const auto& names = HotupdateDllNames();
    if (std::find(names.begin(), names.end(), assemblyName) != names.end()) return nullptr;
    return Engine::Assembly::FindProcessAssembly(assemblyName);
}

void HotFixMgr::UpdateAssembly(const std::string& assemblyName, std::shared_ptr<Engine::Assembly> assembly) {
    // Replacing keeps the entry's place in the load order, which decides the search order in
    // GetType. No entry point is run for the new assembly.
    for (auto& entry : S().m_LoadedDll) {
        if (entry.first != assemblyName) continue;
        entry.second = std::move(assembly);
        return;
    }
    S().m_LoadedDll.emplace_back(assemblyName, std::move(assembly));
}

const Engine::ModuleType* HotFixMgr::GetType(std::string_view assemblyName, std::string_view typeName) {
    // When the assembly is found its answer is final, even a null one, and nothing is logged.
    // Otherwise the loaded assemblies are searched in load order and the first match wins; an
    // error is logged when that fails too.
    if (auto assembly = GetAssembly(assemblyName)) return assembly->GetType(typeName);
    for (const auto& entry : S().m_LoadedDll)
        if (const auto* type = entry.second ? entry.second->GetType(typeName) : nullptr) return type;
    Engine::Log::Error(std::string(assemblyName) + "中的类型" + std::string(typeName) + "没有找到");
    return nullptr;
}

Engine::ObjectRef HotFixMgr::Instantiate(std::string_view assemblyName, std::string_view rTypeName,
                                         Engine::Arguments rArgs) {
    const auto* type = GetType(assemblyName, rTypeName);
    // An unknown type gives an empty reference, which callers such as CallMain test for.
    if (!type) return {};
    return ReflectionAssist::Construct(*type, std::move(rArgs));
}

std::any HotFixMgr::Invoke(const Engine::ObjectRef& rObj, std::string_view rMethodName,
                           Engine::Arguments rArgs) {
    return ReflectionAssist::MethodMember(rObj, rMethodName, ReflectionAssist::flags_method_inst,
                                          std::move(rArgs));
}

std::any HotFixMgr::InvokeParent(const Engine::ObjectRef& rObj, std::string_view rMethodName,
                                 Engine::Arguments rArgs) {
    return Invoke(rObj, rMethodName, std::move(rArgs));
}

std::any HotFixMgr::InvokeStatic(std::string_view assemblyName, std::string_view rTypeName,
                                 std::string_view rMethodName, Engine::Arguments rArgs) {
    const auto* type = GetType(assemblyName, rTypeName);
    // An unknown type gives an empty any, on which a std::any_cast to a value type throws
    // bad_any_cast.
    if (!type) return {};
    return ReflectionAssist::MethodMember(*type, rMethodName, ReflectionAssist::flags_method_static,
                                          std::move(rArgs));
}

void HotFixMgr::WarnWrongInitTime(const Engine::Component& component, std::string_view assemblyName) {
    const auto* object = component.GetSceneObject();
    Engine::Log::Error("热更dll:" + std::string(assemblyName) + "还没有加载完成，场景对象" +
                       (object ? object->Name() : std::string()) + "上的组件" + TypeNameOf(component) +
                       "就启动了，真机上会有问题");
}

std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>> HotFixMgr::LoadedDlls() {
    // Returns a copy, so a caller can walk it while further assemblies are loaded.
    return S().m_LoadedDll;
}

void HotFixMgr::ResetForTests() {
    S() = State{};
    ResourceImplement::LoadTextBytes = nullptr;
}

void HotFixMgr::CallMain(const std::shared_ptr<Engine::Assembly>& assembly) {
    // Creates an instance of the entry class and calls its entry method. An assembly without that
    // class is logged but stays loaded, and Load still returns true for it. The assembly must not
    // be null.
    auto main = Instantiate(assembly->GetName(), EntryTypeName);
    if (!main) {
        Engine::Log::Error("热更模块没有启动入口类：Qvn.HotfixUtils.HotFixLogicMain");
        return;
    }
    Invoke(main, EntryMethodName);
}

}  // namespace HotFix
