#pragma once
// The one scrubber every SDK log line passes before it reaches the console or the log
// file (which may be uploaded later). It masks the values of secret names as "***" in
// JSON shapes ("jwt":"...", also escaped inside a JSON text: \"jwt\":\"...\"; numbers and
// other bare values too), form and query shapes (password=...), "Bearer <token>", and cuts
// the query string off every http(s) URL.
//
// The one rule for every log line and every field of every outside upload record: all of
// them pass Scrub before they leave the process.
//
// Secret names, compared without letter case: jwt, id_num, verification_code, s3_sk, sk,
// iap_data, iap_info, receipt, signature, secret, client_key, secret_key, private_key,
// store_key, api_key, signing_key, and a name ending in "_" + one of them
// (character_id_token, game_client_key); any name ending in token, password, secret,
// receipt, signature, clientkey, secretkey, privatekey, storekey, apikey or signingkey
// (refresh_token, purchaseToken, phone_password, PaypalSecret, ClientKey).

#include <string>
#include <string_view>

namespace Zel::Utils {

class LogScrubber {
public:
    static std::string Scrub(std::string_view line);
    // Whether `name` is a secret name as above.
    static bool IsSecretName(std::string_view name);
    // Scrub applied to each value of a record (name, value pairs), in place.
    template <typename Record>
    static void ScrubFields(Record& record) {
        for (auto& [name, value] : record) value = Scrub(value);
    }
};

}  // namespace Zel::Utils
