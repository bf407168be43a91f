/*
 * Signs an update module with an Ed25519 key and packs module and signature into a ZIP archive.
 * PackSdkUpdate runs the steps in order: both inputs are read under a size cap, the module's bytes
 * are signed, the archive is assembled in memory, and only the finished bytes reach the disk. The
 * MD5 it returns is taken over those same bytes. A step that reports a failure ends the run with a
 * std::runtime_error, and nothing is written before the last step.
 */
#include "apps/qvn-content/SdkUpdatePack.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "apps/ToolSupport/ToolFiles.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/Hex.hpp"

namespace QvnContent {
namespace {

// An update module is a shared library; a key is a few hundred bytes.
constexpr size_t kMaxModule = 256u << 20;
// 64 KiB. The cap also keeps the key's length within the int that Sign casts it to.
constexpr size_t kMaxKey = 64u << 10;

// ReadInputFile answers a failure as text, with an empty string for success; this turns the text
// into an exception.
std::string ReadInput(const std::filesystem::path& path, size_t maxBytes) {
    std::string bytes;
    if (auto failure = QvnTools::ReadInputFile(path, maxBytes, bytes); !failure.empty())
        throw std::runtime_error(failure);
    return bytes;
}

// Signs the whole message in one call and returns the raw signature bytes, not hex or PEM.
std::string Sign(const std::string& message, const std::string& keyPem) {
    // The BIO reads keyPem in place without copying it, so the string must outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), &BIO_free);
    // With no password callback, OpenSSL asks on the terminal for the passphrase of an encrypted
    // key.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    // Text that does not parse as a key and a key of another type end in the same message.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("the key is no Ed25519 private key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes long. The length goes in as the room available and comes
    // back as the bytes written.
    std::string signature(64, '\0');
    size_t length = signature.size();
    // Ed25519 hashes the message itself, so the digest argument is null and the one-shot
    // EVP_DigestSign is used instead of update and final calls.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("signing failed");
    }
    signature.resize(length);
    return signature;
}

std::string Md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return Engine::Hex::Encode(digest, length);
}

// The entry borrows the bytes: the final 0 tells libzip not to free them, and it reads them only
// in zip_close, so the string must live until then. A successful zip_file_add takes over the
// source; after a failure it is still ours to free.
void AddEntry(zip_t* archive, const char* name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        throw std::runtime_error(std::string("cannot add ") + name + ": " + zip_strerror(archive));
    }
}

// The archive is built in memory and written through the atomic writer, so no fixed
// temporary name sits beside the target and a failed run leaves the old package whole.
std::string ZipInMemory(const std::string& assembly, const std::string& signature) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw std::runtime_error(std::string("cannot start the archive: ") + zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open leaves the source with the caller.
        zip_source_free(buffer);
        throw std::runtime_error(std::string("cannot start the archive: ") + zip_error_strerror(&error));
    }
    // The archive owns the first reference and gives it up when closed or discarded. This second
    // one keeps the buffer alive, and the pointer below releases it on every way out.
    zip_source_keep(buffer);  // read back after zip_close
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> kept(buffer, &zip_source_free);
    try {
        AddEntry(archive, "ZEL.HotUpdate.dll", assembly);
        AddEntry(archive, "ZEL.HotUpdate.sig", signature);
    } catch (...) {
        // Drops the archive without writing it; the buffer's own reference is released by the
        // unique_ptr.
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) != 0) {
        // The text belongs to the archive, so it is copied before zip_discard frees it.
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot finish the archive: " + why);
    }
    zip_stat_t stat;
    // The valid flags tell which fields of stat were filled in; the size is used only if its flag
    // is set.
    if (zip_source_stat(buffer, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0)
        throw std::runtime_error("cannot read the archive back");
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    // Covers a short read and the -1 of a failed one alike.
    if (got != static_cast<zip_int64_t>(bytes.size()))
        throw std::runtime_error("cannot read the archive back");
    return bytes;
}

}  // namespace

// The same string is signed and packed, so the signature matches the entry byte for byte.
std::string PackSdkUpdate(const std::filesystem::path& module, const std::filesystem::path& privateKey,
                          const std::filesystem::path& out) {
    const std::string assembly = ReadInput(module, kMaxModule);
    if (assembly.empty()) throw std::runtime_error(module.string() + " is empty");
    const std::string signature = Sign(assembly, ReadInput(privateKey, kMaxKey));
    const std::string package = ZipInMemory(assembly, signature);
    if (auto failure = Engine::WriteFileAtomic(out, package); !failure.empty())
        throw std::runtime_error(failure);
    return Md5(package);
}

}  // namespace QvnContent
