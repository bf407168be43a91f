#include "sdk/core/Types/AntiAddictionInfo.hpp"

namespace Zel {

std::string CertifiedStatusName(CertifiedStatus status) {
    switch (status) {
        case CertifiedStatus::NotCertified:
            return "NotCertified";
        case CertifiedStatus::Certified:
            return "Certified";
        case CertifiedStatus::Certifying:
            return "Certifying";
        case CertifiedStatus::CertifiedFail:
            return "CertifiedFail";
    }
    return std::to_string(static_cast<int>(status));
}

}  // namespace Zel
