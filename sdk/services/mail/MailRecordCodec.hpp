#pragma once
// The mail cache's record encoding: a box table, the id list or one mail as little-endian
// bytes behind a one-letter type tag. Decode checks every count against the bytes left and
// throws std::runtime_error on anything that is not a whole record. Stateless; any thread.

#include <string>
#include <string_view>
#include <variant>

#include "sdk/services/mail/MailCacheManager.hpp"

namespace Zel::MailRecordCodec {

using Record = std::variant<MailCacheManager::BoxTable, MailCacheManager::MailIdList, MailData>;

std::string Encode(const Record& record);
Record Decode(std::string_view data);

}  // namespace Zel::MailRecordCodec
