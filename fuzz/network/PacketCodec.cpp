// Decodes arbitrary frame bodies with the transport's packet codec and LZ4 unpacking.
#include <cstdint>
#include <exception>

#include "network/Common/CPack.hpp"
#include "network/Crypto/AesEncryptor.hpp"
#include "network/Crypto/ZLib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    if (size > (1u << 20)) return 0;
    Net::Common::CPack pack;
    Crypto::AesDecryptor dec(key, key);
    Net::Common::MemoryStream out;
    try {
        // The expected index is the one the frame carries, so the checks behind it run.
        int ridx = size > 0 ? (data[0] & 0x1F) : 0;
        pack.Decode(data, out, 0, static_cast<int>(size), dec, ridx);
    } catch (const std::exception&) {
    }
    try {
        auto unpacked = Crypto::ZLib::UnZip({data, size});
        (void)unpacked;
    } catch (const std::exception&) {
    }
    return 0;
}
