#pragma once
// The push facade's readings of outside text: the message service's registration answer and
// the stored upload record (the preference "uploadedPushToken": the token's upload time in
// local minutes under the token's own name, and the character under "roleKey").

#include <cstdint>
#include <string>
#include <string_view>

namespace Zel::PushRecords {

inline constexpr const char* kRoleKey = "roleKey";

// "status" and "error_msg" of the answer's JSON object as text; "" when missing, and both ""
// for an answer that is not a JSON object.
struct RegisterAnswer {
    std::string status;
    std::string errorMsg;
};
RegisterAnswer ReadRegisterAnswer(std::string_view content);

struct UploadRecord {
    enum class Outcome { Empty, NotObject, OtherCharacter, OtherToken, BadTime, Found };
    Outcome outcome = Outcome::Empty;
    int64_t minutes = 0;  // the upload time, when Found
};
UploadRecord ReadUploadRecord(std::string_view stored, const std::string& token,
                              const std::string& characterId);
std::string WriteUploadRecord(const std::string& token, const std::string& characterId, int64_t minutes);

}  // namespace Zel::PushRecords
