#pragma once
// A text as a JSON string, for writers that build JSON text directly (hot paths that skip
// a document): the same bytes nlohmann's dump writes (UTF-8 kept, control characters
// escaped, text that is not well-formed UTF-8 replaced as its error handler does). Any thread.

#include <string>
#include <string_view>

namespace Engine::JsonText {

void AppendString(std::string& out, std::string_view text);

}  // namespace Engine::JsonText
