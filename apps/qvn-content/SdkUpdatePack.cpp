#include "apps/qvn-content/SdkUpdatePack.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "engine/File/AtomicFile.hpp"
#include "engine/Text/Hex.hpp"

namespace QvnContent {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Sign(const std::string& message, const std::string& keyPem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        throw std::runtime_error("the key is no Ed25519 private key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t length = signature.size();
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

void AddEntry(zip_t* archive, const char* name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        if (source) zip_source_free(source);
        throw std::runtime_error(std::string("cannot add ") + name + ": " + zip_strerror(archive));
    }
}

}  // namespace

std::string PackSdkUpdate(const std::filesystem::path& module, const std::filesystem::path& privateKey,
                          const std::filesystem::path& out) {
    const std::string assembly = ReadAll(module);
    if (assembly.empty()) throw std::runtime_error(module.string() + " is empty");
    const std::string signature = Sign(assembly, ReadAll(privateKey));
    const std::filesystem::path temp = out.parent_path() / ("." + out.filename().string() + ".tmp.pack");
    std::filesystem::remove(temp);
    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) throw std::runtime_error("cannot create " + temp.string());
    try {
        AddEntry(archive, "ZEL.HotUpdate.dll", assembly);
        AddEntry(archive, "ZEL.HotUpdate.sig", signature);
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    if (zip_close(archive) != 0) {
        const std::string why = zip_strerror(archive);
        zip_discard(archive);
        std::filesystem::remove(temp);
        throw std::runtime_error("cannot write " + temp.string() + ": " + why);
    }
    const std::string moved = Engine::ReplaceFileAtomic(temp, out);
    if (!moved.empty()) {
        std::filesystem::remove(temp);
        throw std::runtime_error(moved);
    }
    return Md5(ReadAll(out));
}

}  // namespace QvnContent
