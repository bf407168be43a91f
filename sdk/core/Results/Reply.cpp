/*
 * Read error fields out of an answer without assuming their type, since every value goes through
 * TextForm first.
 */
#include "sdk/core/Results/Reply.hpp"

namespace Zel::ReplyDetail {

std::string ServerError(const ObjectMap& data) {
    for (const char* key : {"err", "error_msg"}) {
        auto it = data.find(key);
        if (it != data.end()) return TextForm(it->second).value_or("");
    }
    return {};
}

bool HasErrorCode(const ObjectMap& data) {
    auto it = data.find("error_code");
    if (it == data.end() || it->second.IsNull()) return false;
    // Number 0 has the text "0", so it counts as a code.
    return !IsBlank(TextForm(it->second).value_or(""));
}

}  // namespace Zel::ReplyDetail
