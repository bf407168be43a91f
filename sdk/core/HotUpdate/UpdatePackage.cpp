#include "sdk/core/HotUpdate/UpdatePackage.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <memory>

namespace Zel::HotUpdate {
namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string FileName(const std::string& entry) {
    const size_t slash = entry.find_last_of('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// The whole entry, refusing one larger than `cap` or one that inflates past its size.
std::optional<std::vector<uint8_t>> ReadEntry(zip_t* archive, zip_uint64_t index, uint64_t cap,
                                              std::string* error) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        *error = "an entry of the package cannot be read";
        return std::nullopt;
    }
    if (st.size > cap) {
        *error = "an entry of the package is larger than " + std::to_string(cap) + " bytes";
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        *error = "an entry of the package cannot be opened";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
    zip_int64_t total = 0;
    while (static_cast<zip_uint64_t>(total) < st.size) {
        const zip_int64_t got =
            zip_fread(file.get(), bytes.data() + total, st.size - static_cast<zip_uint64_t>(total));
        if (got <= 0) {
            *error = "an entry of the package is damaged";
            return std::nullopt;
        }
        total += got;
    }
    uint8_t extra = 0;
    if (zip_fread(file.get(), &extra, 1) != 0) {
        *error = "an entry of the package is longer than it says";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::optional<UpdatePackage> UpdatePackage::Read(std::span<const uint8_t> zip, uint64_t maxEntryBytes,
                                                 std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &zerr);
    if (!source) {
        *error = "the package cannot be read";
        zip_error_fini(&zerr);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr));
    if (!archive) {
        zip_source_free(source);
        *error = std::string("the package is no ZIP archive: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return std::nullopt;
    }
    zip_error_fini(&zerr);
    std::optional<zip_uint64_t> assemblyIndex, signatureIndex;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name) continue;
        const std::string file = FileName(name);
        if (!assemblyIndex && file.find(AssemblyMarker) != std::string::npos) assemblyIndex = i;
        if (!signatureIndex && file == SignatureEntry) signatureIndex = i;
    }
    if (!assemblyIndex) {
        *error = "No files found in the ZIP archive";
        return std::nullopt;
    }
    UpdatePackage package;
    auto assembly = ReadEntry(archive.get(), *assemblyIndex, maxEntryBytes, error);
    if (!assembly) return std::nullopt;
    package.assembly = std::move(*assembly);
    if (signatureIndex) {
        auto signature = ReadEntry(archive.get(), *signatureIndex, kSignatureBytes, error);
        if (!signature) return std::nullopt;
        package.signature = std::move(*signature);
    }
    return package;
}

bool IsEd25519PublicKey(const std::string& publicKeyPem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519;
}

bool VerifySignature(std::span<const uint8_t> message, std::span<const uint8_t> signature,
                     const std::string& publicKeyPem) {
    if (signature.size() != UpdatePackage::kSignatureBytes) return false;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())), &BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) ==
           1;
}

}  // namespace Zel::HotUpdate
