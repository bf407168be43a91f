#pragma once

#include <string_view>

namespace Zel::Utils {

class IosUtil {
public:
    // iOS only; nothing to do on the other platforms.
    static void SendMailboxToGoogle(std::string_view mailAddress) {}
};

}  // namespace Zel::Utils
