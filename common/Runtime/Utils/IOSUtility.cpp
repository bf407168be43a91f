/*
 * Answers each lookup with the same empty text, whatever the key.
 */
#include "common/Runtime/Utils/IOSUtility.hpp"

namespace Qvn::iOS {

std::string IOSUtility::GetValueFromInfoPlist(const std::string&) { return ""; }

}  // namespace Qvn::iOS
