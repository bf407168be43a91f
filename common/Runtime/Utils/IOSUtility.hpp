#pragma once
// The iOS counterpart of AndroidUtility. This build has no information property list to
// read, so every key gives the empty string.

#include <string>

namespace Qvn::iOS {

class IOSUtility {
public:
    static std::string GetValueFromInfoPlist(const std::string& key);
};

}  // namespace Qvn::iOS
