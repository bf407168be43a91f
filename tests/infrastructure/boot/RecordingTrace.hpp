#pragma once
// A statistics module that records every application-log record it is given.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdkhost/SDK/StatisticsModule.hpp"

namespace QvnBootTest {

struct TraceRecord {
    std::string eventName;
    std::string parameter;
    std::vector<std::pair<std::string, std::string>> attrs;
};

class RecordingTrace : public Qvn::IApplicationLogTrace {
public:
    void TraceApplicationLog(const std::string& eventName, const std::string& parameter) override {
        records.push_back({eventName, parameter, {}});
    }
    void TraceApplicationLog(const std::string& eventName, const Qvn::ApplicationLogAttrs& attrs) override {
        records.push_back({eventName, {}, {attrs.begin(), attrs.end()}});
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& r : records) names.push_back(r.eventName);
        return names;
    }
    std::vector<TraceRecord> records;
};

// Registers a recorder for the scope of a test.
class TraceScope {
public:
    TraceScope() : m_trace(std::make_shared<RecordingTrace>()) {
        Qvn::StatisticsModule::SetStatistics(m_trace);
    }
    ~TraceScope() { Qvn::StatisticsModule::SetStatistics(nullptr); }
    // Takes the seam back from a module that registered itself since.
    void Install() const { Qvn::StatisticsModule::SetStatistics(m_trace); }
    RecordingTrace& operator*() const { return *m_trace; }
    RecordingTrace* operator->() const { return m_trace.get(); }

private:
    std::shared_ptr<RecordingTrace> m_trace;
};

}  // namespace QvnBootTest
