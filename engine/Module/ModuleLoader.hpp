#pragma once
// The stand-in for the loader of downloaded code: a native shared library, loaded only
// from a private copy of bytes the caller has already checked. The copy goes to a folder
// of mode 0700 owned by this user (a folder that is not is refused) as a file of mode 0600
// with a fresh name, so nothing else can swap it between the check and the load. Loaded
// modules stay for the process. Any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

struct ModuleTypeTable;

class Module {
public:
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Writes the bytes to a private copy under `privateFolder` and loads that copy.
    // nullptr with the reason in *error on failure.
    static std::shared_ptr<Module> LoadCopy(std::span<const uint8_t> bytes,
                                            const std::filesystem::path& privateFolder, std::string* error);

    // The entry of that type and method in the module's table, or nullptr.
    using Entry = void (*)();
    Entry FindEntry(std::string_view type, std::string_view method) const;
    // The module's exported symbol of that name, or nullptr.
    void* FindSymbol(const char* name) const;
    // The module's description of its types (ModuleTypes.hpp), or nullptr without one.
    const ModuleTypeTable* Types() const;
    const std::filesystem::path& CopyPath() const { return m_copy; }

private:
    Module() = default;
    void* m_handle = nullptr;
    std::filesystem::path m_copy;
};

}  // namespace Engine
