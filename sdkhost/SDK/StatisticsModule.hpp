#pragma once
// Where application-log records of the boot and the SDK layer go: the statistics module
// the SDK layer registers. Records are skipped while none is registered. Main thread only.

#include <memory>
#include <string>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

namespace Qvn {

using ApplicationLogAttrs = InsertionOrderedMap<std::string, std::string>;

class IApplicationLogTrace {
public:
    virtual ~IApplicationLogTrace() = default;
    virtual void TraceApplicationLog(const std::string& eventName, const std::string& parameter) = 0;
    virtual void TraceApplicationLog(const std::string& eventName, const ApplicationLogAttrs& attrs) = 0;
};

class StatisticsModule {
public:
    // The registered module, nullptr when none.
    static IApplicationLogTrace* Statistics() { return Slot().get(); }
    static void SetStatistics(std::shared_ptr<IApplicationLogTrace> statistics) {
        Slot() = std::move(statistics);
    }

private:
    static std::shared_ptr<IApplicationLogTrace>& Slot() {
        static std::shared_ptr<IApplicationLogTrace> slot;
        return slot;
    }
};

}  // namespace Qvn
