#include "engine/Module/ModuleLoader.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/File/AtomicFile.hpp"
#include "engine/Module/ModuleAbi.hpp"
#include "engine/Module/ModuleTypes.hpp"

namespace Engine {
namespace {

// The folder exists (made here when missing) as a real folder of this user with mode 0700.
bool PrivateFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0) {
        *error = folder.string() + " is not a private folder of this user";
        return false;
    }
    return true;
}

}  // namespace

Module::~Module() = default;  // code may still run from it: never unloaded

std::shared_ptr<Module> Module::LoadCopy(std::span<const uint8_t> bytes,
                                         const std::filesystem::path& privateFolder, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (bytes.empty()) {
        *error = "no bytes to load";
        return nullptr;
    }
    if (!PrivateFolder(privateFolder, error)) return nullptr;
    // A fresh name per load: a loaded path is never rewritten under a running module.
    char name[] = "module-XXXXXX";
    std::filesystem::path copy;
    {
        std::string pattern = (privateFolder / name).string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            *error = std::string("cannot create a private copy: ") + std::strerror(errno);
            return nullptr;
        }
        ::close(fd);
        copy = pattern + ".so";
        ::unlink(pattern.c_str());
    }
    AtomicWriteOptions options;
    options.mode = 0600;
    const std::string written = WriteFileAtomic(
        copy, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    if (!written.empty()) {
        *error = written;
        return nullptr;
    }
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        *error = std::string("cannot load the module: ") + (why ? why : "unknown error");
        std::error_code ec;
        std::filesystem::remove(copy, ec);
        return nullptr;
    }
    std::shared_ptr<Module> module(new Module());
    module->m_handle = handle;
    module->m_copy = copy;
    return module;
}

Module::Entry Module::FindEntry(std::string_view type, std::string_view method) const {
    auto table = reinterpret_cast<QvnModuleEntriesFn>(::dlsym(m_handle, kModuleEntriesSymbol));
    if (!table) return nullptr;
    size_t count = 0;
    const QvnModuleEntry* entries = table(&count);
    for (size_t i = 0; entries && i < count; ++i) {
        if (entries[i].type && entries[i].method && type == entries[i].type && method == entries[i].method) {
            return entries[i].function;
        }
    }
    return nullptr;
}

void* Module::FindSymbol(const char* name) const { return ::dlsym(m_handle, name); }

const ModuleTypeTable* Module::Types() const {
    auto types = reinterpret_cast<ModuleTypesFn>(FindSymbol(kModuleTypesSymbol));
    return types ? types() : nullptr;
}

}  // namespace Engine
