// The BI record decoder on arbitrary bytes (retry files are read back from the device):
// every kind decodes, and what decoded survives encoding and decoding again.
#include "sdkhost/Statistics/BIRecords.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        FuzzSupport::QuietLog();
        Qvn::Msg_Framework_bi_kinesis_pb_client::Initlize();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    static const char* kinds[] = {"UserClick",
                                  "UserEvent",
                                  "UserClientSetting",
                                  "ClientApplicationLog",
                                  "ClientNetworkInfo",
                                  "ClientHttpRequest",
                                  "ClientTCPConnect",
                                  "ClientTCPDisconnect",
                                  "ClientHeartbeatLatency",
                                  "InGameMail",
                                  "UserFte",
                                  "ClientFps"};
    const char* kind = kinds[data[0] % 12];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    auto record = Qvn::BIRecordRegistry::InstantiateMsg(Qvn::BIRecordRegistry::MsgName2ID(kind));
    try {
        record->Decode(input);
    } catch (const Qvn::BIDecodeError&) {
        return 0;
    }
    // An entry with neither key nor value comes back from a body of other fields but is
    // written empty, and an empty body adds nothing: from the first re-encoding on, the
    // round trip is exact.
    auto roundTrip = [&](const Qvn::IBIRecord& from) {
        std::string bytes;
        from.Encode(bytes);
        auto to = Qvn::BIRecordRegistry::InstantiateMsg(Qvn::BIRecordRegistry::MsgName2ID(kind));
        to->Decode(bytes);
        return to;
    };
    const auto once = roundTrip(*record);
    const auto twice = roundTrip(*once);
    if (once->ToString() != twice->ToString()) std::abort();
    return 0;
}
