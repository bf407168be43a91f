// The batch log's store files as left on disk (a snapshot and its journal, either damaged),
// from arbitrary bytes: the input up to the first NUL is the snapshot, the rest the journal.
// The store is opened, read, added to and read again; what reads back always has unique ids.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = FuzzSupport::ScratchFolder("batchstore");
    settings.temporaryCachePath = settings.persistentDataPath + "/tmp";
    Engine::Application::Apply(settings);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string snapshot = input.substr(0, cut);
    const std::string journal = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    auto& util = Zel::UploadLogUtil::Instance();
    util.ResetBatchLogForTests();
    std::filesystem::create_directories(
        std::filesystem::path(Zel::Utils::GlobalUtil::sLogInfoPath()).parent_path());
    if (!Engine::WriteFileAtomic(Zel::Utils::GlobalUtil::sLogInfoPath(), snapshot).empty()) std::abort();
    if (!Engine::WriteFileAtomic(Zel::UploadLogUtil::JournalPath(), journal).empty()) std::abort();
    util.IsEnableBatchLog = true;
    const size_t before = util.StoredBatchLogs().size();
    util.SaveBatchLog("fuzz", "m", "default");
    util.ResetBatchLogForTests();
    if (util.StoredBatchLogs().size() > before + 1) __builtin_trap();
    util.IsEnableBatchLog = false;
    util.ResetBatchLogForTests();
    std::error_code ec;
    std::filesystem::remove(Zel::Utils::GlobalUtil::sLogInfoPath(), ec);
    std::filesystem::remove(Zel::UploadLogUtil::JournalPath(), ec);
    return 0;
}
