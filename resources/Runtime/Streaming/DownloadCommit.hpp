#pragma once
// Group commit of finished downloads.
//
// A checked download is renamed into place at once and may be used at once (its bytes are in
// the page cache), but it reaches the disk with the others of its group: one pass syncs every
// file renamed since the last pass and each folder that holds one, and only then writes the
// records that vouch for those files (a cache version's "__info"). So a record never names a
// file whose bytes might be lost, and a crash before the pass leaves files that no record
// names: the cache checks those again, or fetches them again, before trusting them.
//
// A pass runs on the committer's own thread when MaxFiles files wait, DelayMs after the first
// of them arrived, on Flush(), when the application quits and at the end of the process (the
// static state's destructor). Every call is thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace Qvn::ResourceManagement {

class DownloadCommit {
public:
    static constexpr int kDefaultMaxFiles = 64;
    static constexpr int kDefaultDelayMs = 200;

    // Renames `part` over `target` in one step (there is no moment at which neither exists)
    // and adds `target` to the next pass. Throws std::system_error when the rename fails.
    static void MoveIntoPlace(const std::string& part, const std::string& target);
    // Writes `bytes` to `recordPath` (a temporary file renamed into place) once the file at
    // `dataPath`, as it is now, and its folder are synced; `dataPath` joins the next pass.
    // The record is dropped when the file is gone by then, and waits for the next pass when
    // the file was replaced meanwhile.
    static void RecordAfterSync(const std::string& dataPath, const std::string& recordPath,
                                std::string bytes);
    // A record for `dataPath` waits for its pass.
    static bool IsRecordPending(std::string_view dataPath);
    // Runs a pass over everything added before the call and waits for it to end. "" when every
    // file was synced, else the first failure of those passes.
    static std::string Flush();

    // A pass starts once `maxFiles` files wait or `delayMs` after the first; false (limits
    // unchanged) for maxFiles below 1 or a negative delay.
    static bool SetLimits(int maxFiles, int delayMs);

    struct Stats {
        uint64_t passes = 0, files = 0, folders = 0, records = 0, failures = 0;
    };
    static Stats GetStats();
};

}  // namespace Qvn::ResourceManagement
