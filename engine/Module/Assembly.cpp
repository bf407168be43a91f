#include "engine/Module/Assembly.hpp"

#include <algorithm>
#include <mutex>

#include "engine/Application.hpp"

namespace Engine {
namespace {

std::mutex& ProcessLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::shared_ptr<Assembly>>& ProcessAssemblies() {
    static std::vector<std::shared_ptr<Assembly>> list;
    return list;
}

}  // namespace

const char* MetadataModeName(MetadataMode mode) {
    return mode == MetadataMode::SuperSet ? "SuperSet" : "Consistent";
}

const char* MetadataResultName(MetadataResult result) {
    return result == MetadataResult::OK ? "OK" : "Empty";
}

std::shared_ptr<Assembly> Assembly::Load(std::string name, std::span<const uint8_t> bytes,
                                         std::span<const uint8_t> symbols) {
    if (bytes.empty()) throw BadImageError("no bytes to load for the assembly " + name);
    std::string error;
    auto module = Module::LoadCopy(bytes, PrivateFolder(), &error);
    if (!module) throw BadImageError("cannot load the assembly " + name + ": " + error);
    std::shared_ptr<Assembly> assembly(new Assembly());
    assembly->m_name = std::move(name);
    assembly->m_table = module->Types();
    assembly->m_module = std::move(module);
    assembly->m_hasSymbols = !symbols.empty();
    return assembly;
}

std::shared_ptr<Assembly> Assembly::FromTable(std::string name, const ModuleTypeTable* table) {
    std::shared_ptr<Assembly> assembly(new Assembly());
    assembly->m_name = std::move(name);
    assembly->m_table = table;
    return assembly;
}

MetadataResult Assembly::LoadMetadata(std::span<const uint8_t> bytes, MetadataMode) {
    return bytes.empty() ? MetadataResult::Empty : MetadataResult::OK;
}

std::filesystem::path Assembly::PrivateFolder() {
    return std::filesystem::path(Application::TemporaryCachePath()) / "modules";
}

void Assembly::RegisterProcessAssembly(std::shared_ptr<Assembly> assembly) {
    if (!assembly) return;
    std::lock_guard lock(ProcessLock());
    auto& list = ProcessAssemblies();
    std::erase_if(list, [&](const auto& a) { return a->GetName() == assembly->GetName(); });
    list.push_back(std::move(assembly));
}

std::shared_ptr<Assembly> Assembly::FindProcessAssembly(std::string_view name) {
    std::lock_guard lock(ProcessLock());
    for (const auto& a : ProcessAssemblies())
        if (a->GetName() == name) return a;
    return nullptr;
}

void Assembly::RemoveProcessAssembly(std::string_view name) {
    std::lock_guard lock(ProcessLock());
    std::erase_if(ProcessAssemblies(), [&](const auto& a) { return a->GetName() == name; });
}

const ModuleType* Assembly::GetType(std::string_view fullName) const {
    return m_table ? m_table->Find(fullName) : nullptr;
}

std::vector<const ModuleType*> Assembly::GetTypes() const {
    std::vector<const ModuleType*> out;
    if (m_table)
        for (const auto& t : m_table->types) out.push_back(&t);
    return out;
}

}  // namespace Engine
