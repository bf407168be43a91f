#pragma once
// The player facts the downloaded gameplay hands to the app shell; the window framework
// reads them through AppShellSeam::PlayerInfo.

#include <cstdint>

namespace Qvn {

class IPlayerInfoProvider {
public:
    virtual ~IPlayerInfoProvider() = default;
    virtual int64_t PlayerID() const = 0;
    virtual int32_t ServerID() const = 0;
    virtual bool IsLogin() const = 0;
    virtual float PayTotal() const = 0;
};

}  // namespace Qvn
