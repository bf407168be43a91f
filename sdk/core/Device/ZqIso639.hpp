#pragma once
// The engine's system-language numbers to ISO 639-1 codes (no row for Hindi, 42, or an
// unknown language, 43: callers answer "en").

#include <map>
#include <string>

namespace Zel {

struct ZqIso639 {
    static const std::map<int, std::string>& MapLanuage();
};

}  // namespace Zel
