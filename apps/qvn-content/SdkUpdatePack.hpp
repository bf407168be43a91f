#pragma once
// The SDK update package for the self-update: a ZIP archive holding the update module as
// "ZEL.HotUpdate.dll" and its detached Ed25519 signature as "ZEL.HotUpdate.sig".

#include <filesystem>
#include <string>

namespace QvnContent {

// Signs the module with the PEM private key and writes the package (replacing `out`
// atomically). Answers the package's MD5 (32 lower-case hex digits), the value of its
// object-storage header. Throws with the reason.
std::string PackSdkUpdate(const std::filesystem::path& module, const std::filesystem::path& privateKey,
                          const std::filesystem::path& out);

}  // namespace QvnContent
