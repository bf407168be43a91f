/*
 * Checks six ASCII white-space characters directly, independent of the locale; empty text is
 * blank.
 */
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

}  // namespace Zel
