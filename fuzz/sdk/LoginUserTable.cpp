// The local user table read from arbitrary file bytes: whatever the file holds, it reads
// as rows or as damage, and the next sign-in is kept and found again. Files go to a folder
// under TMPDIR that is removed at exit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzSupport.hpp"
#include "fuzz/sdk/LoginPayScratch.hpp"
#include "sdk/login/SdkUserTable.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    LoginPayScratch::Use("usertable");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Zel::SdkUserTable::ResetForTests();
    const std::string path = LoginPayScratch::Folder() + Zel::SdkUserTable::FileName;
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
