#pragma once
// The settings asset of the log files: how many days an old log file is kept.

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class LogFileSettings : public Settings::QvnProjectSetting<LogFileSettings> {
public:
    static constexpr int kDefaultExpirationDelay = 7;
    int expirationDelay = kDefaultExpirationDelay;  // days

    static void RegisterAssetType();
};

}  // namespace Qvn
