#pragma once
// The one bounded read of JSON text from outside (server answers, bridge texts, files others
// may have written). Nothing deeper than kOutsideJsonDepth is materialised, so neither the
// readers nor a later copy, dump or destructor of the value can run out of stack; the mini
// JSON reader (TMiniJSON, TryDeserialize) refuses at the same depth.
//
//   const auto doc = Qvn::ParseOutsideJson(answer);            // nlohmann::json
//   const auto ordered = Qvn::ParseOutsideJson<nlohmann::ordered_json>(answer);  // member order kept
//   if (doc.is_discarded()) ...                                // not JSON, or too deep
//   Log("bad answer " + Qvn::CutForLog(answer));               // never a dump of the value

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/Text/JsonDepth.hpp"

namespace Qvn {

inline constexpr size_t kOutsideJsonDepth = 256;

// The parsed value, or a discarded one for text that is not JSON or nests deeper than
// `maxDepth`. Never throws.
template <class J = nlohmann::json>
J ParseOutsideJson(std::string_view text, size_t maxDepth = kOutsideJsonDepth) {
    if (Engine::JsonNestingDepth(text, maxDepth) > maxDepth) return J(J::value_t::discarded);
    return J::parse(text, nullptr, false);
}

// At most `maxBytes` bytes of `text` for a log line, cut before a UTF-8 sequence that would
// not fit, with the full length noted when cut.
std::string CutForLog(std::string_view text, size_t maxBytes = 1024);

}  // namespace Qvn
