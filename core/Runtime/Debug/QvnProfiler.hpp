#pragma once
// The framework's hook for named profiler samples. Recording is not part of this client:
// the entry points accept any argument and return at once, so callers may call them
// unconditionally. A sample record and its texts are complete.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn {

class QvnProfiler {
public:
    enum class ERecordingStatus : int { None = 0, Recording = 1, Tailing = 2 };

    class ProfileSample {
    public:
        std::string m_pName;
        double m_pGcAlloc = 0;  // bytes of managed memory allocated
        double m_pCalls = 0;
        double m_pTimes = 0;  // milliseconds

        // "{0:f2}ms" of m_pTimes.
        std::string GetFormatedTimes() const;
        // m_pGcAlloc in GB, MB, KB or B with two decimals (strictly above each unit's size).
        std::string GetFormatedGcSize() const;
    };

    static void DoInit(std::string_view i_LogToFilePath = "") {}
    static void DoStartRecord(std::string_view i_SampleRegex = "") {}
    static void DoEndRecord() {}

private:
    static inline std::shared_ptr<QvnProfiler> m_sInstance;
    std::string m_LogToFilePath;
    std::string m_NameRegex;  // the sample-name filter's pattern
    ERecordingStatus m_Recording = ERecordingStatus::None;
    int m_ProfilerStartFrameIndex = 0;
    int m_RecordStartFrameIndex = -99;  // -99: none
    float m_RecordStartTime = 0;
    int m_RecordEndFrameIndex = -99;
    float m_RecordEndTime = 0;
    std::map<std::string, ProfileSample> m_Samples;
    std::vector<int> m_SamplingParentList, m_SamplingChildList, m_SamplingMatchList;
    std::string m_EndReport;
};

}  // namespace Qvn
