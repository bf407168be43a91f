#pragma once
// The account's real-name and play-time record.

#include <cstdint>
#include <string>

namespace Zel {

enum class CertifiedStatus : int { NotCertified = -1, Certified = 0, Certifying = 1, CertifiedFail = 2 };

std::string CertifiedStatusName(CertifiedStatus status);

struct AntiAddictionInfo {
    bool IsChinaPlayer = false;
    CertifiedStatus Status = CertifiedStatus::NotCertified;
    bool IsAdult = false;
    int64_t PlayLeftSecond = 0;
    int64_t PlayEndAt = 0;
    std::string SessionId;
    int32_t FailCount = 0;
    bool IsHoliday = false;
    CertifiedStatus StatusLatest = CertifiedStatus::NotCertified;
    bool isPlayAllowTime = false;
};

}  // namespace Zel
