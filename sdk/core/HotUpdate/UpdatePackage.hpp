#pragma once
// The SDK update package: a ZIP archive whose first entry with a file name (folders
// aside) containing "ZEL.HotUpdate.dll" is the update assembly, and whose entry named
// "ZEL.HotUpdate.sig" is the detached Ed25519 signature of the assembly's bytes.
// Reading is bounded: entry sizes are checked against the caps before anything is
// inflated, and an entry that inflates past its stated size is refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Zel::HotUpdate {

struct UpdatePackage {
    static constexpr const char* AssemblyMarker = "ZEL.HotUpdate.dll";
    static constexpr const char* SignatureEntry = "ZEL.HotUpdate.sig";
    static constexpr size_t kSignatureBytes = 64;

    std::vector<uint8_t> assembly;
    std::optional<std::vector<uint8_t>> signature;  // nothing when the package has none

    // The package's parts, or nothing with the reason in *error ("No files found in the
    // ZIP archive" when no entry names the assembly).
    static std::optional<UpdatePackage> Read(std::span<const uint8_t> zip, uint64_t maxEntryBytes,
                                             std::string* error);
};

// Ed25519 over the assembly with a public key in PEM form. False for a bad key, a
// signature of the wrong length or one that does not verify.
bool VerifySignature(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                     const std::string& publicKeyPem);
// Whether the text is a PEM Ed25519 public key.
bool IsEd25519PublicKey(const std::string& publicKeyPem);

}  // namespace Zel::HotUpdate
