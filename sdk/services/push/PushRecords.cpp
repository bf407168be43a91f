/*
 * Reads and writes the push module's JSON texts, turning bad input into empty fields or an outcome
 * value so that callers can tell the cases apart.
 */
#include "sdk/services/push/PushRecords.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel::PushRecords {

RegisterAnswer ReadRegisterAnswer(std::string_view content) {
    RegisterAnswer out;
    auto doc = Qvn::TryDeserialize(content);
    // Points into doc, so doc has to outlive every use of answer.
    const ObjectMap* answer = doc ? doc->GetMap() : nullptr;
    if (!answer) return out;
    if (auto it = answer->find("status"); it != answer->end()) out.status = TextForm(it->second).value_or("");
    if (auto it = answer->find("error_msg"); it != answer->end())
        out.errorMsg = TextForm(it->second).value_or("");
    return out;
}

// Checks from the outside in and stops at the first mismatch: the text, the object, the character,
// the token, the time. minutes has a meaning only with Found.
UploadRecord ReadUploadRecord(std::string_view stored, const std::string& token,
                              const std::string& characterId) {
    using Outcome = UploadRecord::Outcome;
    if (stored.empty()) return {Outcome::Empty};
    auto parsed = Qvn::TryDeserialize(stored);
    const ObjectMap* record = parsed ? parsed->GetMap() : nullptr;
    if (!record) return {Outcome::NotObject};
    auto role = record->find(kRoleKey);
    // TextForm may give no text; that compares unequal to any id and so counts as another
    // character.
    if (role == record->end() || TextForm(role->second) != characterId) return {Outcome::OtherCharacter};
    auto entry = record->find(token);
    if (entry == record->end()) return {Outcome::OtherToken};
    const std::optional<std::string> text = TextForm(entry->second);
    const std::optional<int64_t> at = text ? Engine::ParseStrictInt64(*text) : std::nullopt;
    if (!at) return {Outcome::BadTime};
    return {Outcome::Found, *at};
}

// Token "abc", character "42" and minute 28333813 give the entries "abc": "28333813" and
// "roleKey": "42". The time is stored as text, which ReadUploadRecord parses back.
std::string WriteUploadRecord(const std::string& token, const std::string& characterId, int64_t minutes) {
    ObjectMap record;
    record.InsertOrAssign(token, Object(std::to_string(minutes)));
    record.InsertOrAssign(kRoleKey, Object(characterId));
    return Qvn::TMiniJSON::Serialize(Object(std::move(record)));
}

}  // namespace Zel::PushRecords
