#pragma once
// The stand-in for the loader of downloaded code assemblies: a named unit of code with the
// types it describes (ModuleTypes.hpp). A downloaded assembly is a native module loaded
// from bytes the caller has checked (ModuleLoader.hpp); code built into the process can be
// listed under a name too. Metadata supplements, which ahead-of-time compiled code needs
// elsewhere, carry nothing a native module needs: they are accepted and otherwise unused.
// Any thread; the process list is locked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Module/ModuleLoader.hpp"
#include "engine/Module/ModuleTypes.hpp"

namespace Engine {

// Bytes that do not make a loadable assembly.
class BadImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MetadataMode { Consistent = 1, SuperSet = 2 };
enum class MetadataResult { OK = 0, Empty = 1 };
const char* MetadataModeName(MetadataMode mode);
const char* MetadataResultName(MetadataResult result);

class Assembly {
public:
    // Loads checked bytes as the assembly `name` (with its debug symbols when given) from a
    // private copy under PrivateFolder(). Throws BadImageError when the bytes are empty or
    // do not load.
    static std::shared_ptr<Assembly> Load(std::string name, std::span<const uint8_t> bytes,
                                          std::span<const uint8_t> symbols = {});
    // Code of this process described by `table` (which must outlive the assembly).
    static std::shared_ptr<Assembly> FromTable(std::string name, const ModuleTypeTable* table);
    static MetadataResult LoadMetadata(std::span<const uint8_t> bytes, MetadataMode mode);
    // The temporary-cache folder "modules": private copies of loaded assemblies.
    static std::filesystem::path PrivateFolder();

    // The process's own assemblies, by name.
    static void RegisterProcessAssembly(std::shared_ptr<Assembly> assembly);
    static std::shared_ptr<Assembly> FindProcessAssembly(std::string_view name);
    static void RemoveProcessAssembly(std::string_view name);

    const std::string& GetName() const { return m_name; }
    const ModuleType* GetType(std::string_view fullName) const;
    std::vector<const ModuleType*> GetTypes() const;
    // The loaded module (nullptr for process code).
    const std::shared_ptr<Module>& GetModule() const { return m_module; }
    bool HasSymbols() const { return m_hasSymbols; }

private:
    Assembly() = default;
    std::string m_name;
    std::shared_ptr<Module> m_module;
    const ModuleTypeTable* m_table = nullptr;
    bool m_hasSymbols = false;
};

}  // namespace Engine
