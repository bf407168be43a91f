#pragma once
// Reading JSON text from outside (server answers, bridge texts, files others may have
// written): the engine's one bounded read, each caller saying how deep its texts may nest.
// Nothing deeper is materialised, so neither the readers nor a later copy, dump or
// destructor of the value can run out of stack; the mini JSON reader (TMiniJSON,
// TryDeserialize) refuses at kOutsideJsonDepth.
//
//   const auto doc = Qvn::ParseOutsideJson(answer, Qvn::kOutsideJsonDepth);   // nlohmann::json
//   const auto ordered = Qvn::ParseOutsideJson<nlohmann::ordered_json>(answer, 16);  // order kept
//   if (doc.is_discarded()) ...                                // not JSON, or too deep
//   Log("bad answer " + Qvn::CutForLog(answer));               // never a dump of the value

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/Text/JsonDepth.hpp"

namespace Qvn {

inline constexpr size_t kOutsideJsonDepth = 256;

using Engine::ParseOutsideJson;
using Engine::ParseOutsideJsonOrThrow;

// At most `maxBytes` bytes of `text` for a log line, cut before a UTF-8 sequence that would
// not fit, with the full length noted when cut.
std::string CutForLog(std::string_view text, size_t maxBytes = 1024);

}  // namespace Qvn
