// The mail server's answers: the body as an object and its dictionary form, the id lists,
// the brief records of "info", the "mail_status" items and the mail-group rooms.

#include "sdk/services/mail/MailAnswers.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/services/mail/MailData.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    namespace A = Zel::MailAnswers;
    A::SplitIdsOrZero(text);
    A::SplitIdsSkipping(text);
    const auto object = A::ParseObject(text);
    if (!object) return 0;
    const Zel::ObjectMap dictionary = A::ToDictionary(*object);
    if (dictionary.size() != object->size()) __builtin_trap();
    for (const char* key : {"nmids", "new_nmids", "copied_nmids", "lost_nmids", "id_list"}) {
        const auto ids = A::IdList(*object, key);
        if (ids && ids->size() > object->at(key).size()) __builtin_trap();
    }
    for (const char* key : {"info", "mail_status"}) {
        auto it = object->find(key);
        if (it == object->end() || !it->is_array()) continue;
        for (const auto& item : *it) {
            Zel::MailData mail(item);
            Zel::ReadMailStatus(item);
            if (!mail.Base) __builtin_trap();
        }
    }
    Zel::MailGroupList rooms(*object);
    Zel::MailData whole(*object);
    return 0;
}
