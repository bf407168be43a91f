// The local user table read from arbitrary file bytes: whatever the file holds, it reads
// as rows or as damage, and the next sign-in is kept and found again. Files go to a folder
// under TMPDIR that is removed at exit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Application.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/login/SdkUserTable.hpp"

namespace {
std::string& Folder() {
    static std::string folder;
    return folder;
}
void RemoveFolder() {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvn-fuzz-usertable-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    Folder() = pattern;
    std::atexit(RemoveFolder);
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = pattern;
    settings.temporaryCachePath = pattern + "/tmp";
    Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zel::SdkUserTable::ResetForTests();
    const std::string path = Folder() + Zel::SdkUserTable::FileName;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    Zel::SdkUserTable& table = Zel::SdkUserTable::Ins();
    if (auto rows = table.GetInfo())
        for (const auto& row : *rows) (void)row.Token;
    Zel::SDKAuthChannelUserInfo info;
    info.LoginType = 3;
    info.UserId = "fuzz-user";
    info.LoginTimeStamp = 9'000'000'000'000;
    info.Token = "fuzz-token";
    table.UpdateInfo(&info);
    const auto last = table.GetLastInfo();
    // The newest sign-in is kept whatever the file held before.
    if (!last || last->UserId != "fuzz-user") __builtin_trap();
    std::error_code ec;
    std::filesystem::remove(path + ".damaged", ec);
    return 0;
}
