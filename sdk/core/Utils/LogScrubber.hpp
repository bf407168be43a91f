#pragma once
// The one scrubber every SDK log line passes before it reaches the console or the log
// file (which may be uploaded later). It masks the values of secret names as "***" in
// JSON shapes ("jwt":"...", also escaped inside a JSON text: \"jwt\":\"...\"; numbers and
// other bare values too), form and query shapes (password=...), "Bearer <token>", and cuts
// the query string off every http(s) URL.
//
// Secret names, compared without letter case: jwt, refresh_token, id_token, access_token,
// password, phone_password, email_password, verification_code, id_num, s3_sk,
// s3_session_token; a name ending in "_" + one of them (character_id_token) too.

#include <string>
#include <string_view>

namespace Zel::Utils {

class LogScrubber {
public:
    static std::string Scrub(std::string_view line);
    // Whether `name` is a secret name as above.
    static bool IsSecretName(std::string_view name);
};

}  // namespace Zel::Utils
