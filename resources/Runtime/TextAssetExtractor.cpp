/*
 * Copies text assets out of a fixed set of bundles into plain files and serves them from there as
 * streams. ExtractAsync compares a stored record of bundle hashes with the current ones, and
 * StartExtracting loads the assets of stale bundles in slices per frame while a writer thread puts
 * them on disk through a queue. The record is rewritten only after that thread has been joined,
 * leaving out bundles with a failed file, so the next run retries them. Records use a small binary
 * format whose readers check lengths and counts against the bytes left. The enable flag, the
 * loader and the cache of known files live in one static state.
 */
#include "resources/Runtime/TextAssetExtractor.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"

namespace Qvn::ResourceManagement {

namespace fs = std::filesystem;

namespace {

// ---- encodings ----

void WriteInt32(std::string& out, int32_t v) {
    // Least significant byte first, whatever the machine's own order: 258 becomes 02 01 00 00.
    // Shifting the unsigned copy gives negative values their two's complement bytes.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// The length goes first in groups of seven bits, lowest first, with the high bit set while more
// follow: 300 becomes AC 02. The loop body runs at least once, so an empty string still writes one
// zero byte.
void WriteString(std::string& out, std::string_view s) {
    auto n = static_cast<uint32_t>(s.size());
    do {
        uint8_t b = n & 0x7f;
        n >>= 7;
        if (n) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (n);
    out.append(s);
}

// Measures by seeking to the end and back, so the read position is unchanged. A stream that cannot
// tell its position counts as having nothing left, which makes the readers refuse any non-empty
// string or count.
size_t Remaining(std::istream& in) {
    const auto here = in.tellg();
    if (here < 0) return 0;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(here);
    return end > here ? static_cast<size_t>(end - here) : 0;
}

int32_t ReadInt32(std::istream& in) {
    unsigned char b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4)) throw std::runtime_error("Unexpected end of stream");
    // The top byte is widened to unsigned before the shift, as a value of 0x80 or more would
    // otherwise move into the sign bit of an int.
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

// Reverses WriteString: AC 02 gives 44 + (2 << 7) = 300. A length may take five bytes at most,
// with shifts 0 to 28; a sixth is rejected.
std::string ReadString(std::istream& in) {
    uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28) throw std::runtime_error("Bad string length");
        const int c = in.get();
        if (c == EOF) throw std::runtime_error("Unexpected end of stream");
        n |= static_cast<uint32_t>(c & 0x7f) << shift;
        if (!(c & 0x80)) break;
    }
    // The length is bounded by the bytes that remain before anything is allocated.
    if (n > Remaining(in)) throw std::runtime_error("String longer than the stream");
    std::string s(n, '\0');
    // An empty string needs no read, and a short read throws instead of returning a string padded
    // with zeros.
    if (n && !in.read(s.data(), n)) throw std::runtime_error("Unexpected end of stream");
    return s;
}

// A count of entries of at least `minBytes` each, bounded by the bytes that remain.
int32_t ReadCount(std::istream& in, size_t minBytes) {
    const int32_t n = ReadInt32(in);
    // Dividing the remaining bytes avoids a product that could overflow. With 19 bytes left and
    // minBytes 2 the limit is 9, so a count of 10 throws.
    if (n < 0 || static_cast<size_t>(n) > Remaining(in) / minBytes) throw std::runtime_error("Bad count");
    return n;
}

// ---- state ----

struct State {
    // When set, LoadTextStream reads extracted files instead of opening the given path.
    bool enable = false;
    // Held true by RunGuard for the length of a run.
    bool running = false;
    BundleTextAssetExtractor::AssetLoader loader;
    // Asset path to extracted file, filled on the first successful lookup and emptied when the
    // files are cleared.
    std::map<std::string, std::string> assetToFile;
};
State& S() {
    // Built on first use, so it does not depend on the initialisation order of other statics.
    static State s;
    return s;
}

// The default loader. An unknown asset, a bundle that does not load and an asset of another type
// all give null, which the writer counts as a failure of the bundle.
std::shared_ptr<const std::vector<uint8_t>> LoadFromBundle(const std::string& assetPath) {
    auto name = BundleManager::GetBundleName(assetPath);
    if (!name) return nullptr;
    auto bundle = BundleManager::LoadBundle(name->bundleName, true);
    if (!bundle) return nullptr;
    auto text = std::dynamic_pointer_cast<Engine::TextAsset>(
        bundle->LoadAsset(assetPath, Engine::AssetKind::TextAsset));
    return text ? text->SharedBytes() : nullptr;
}

struct WritingFile {
    std::string name;    // asset path
    std::string bundle;  // its bundle
    // Null marks a failed load. Otherwise it shares ownership of the bytes, which therefore
    // outlive the loader's own reference until they are written.
    std::shared_ptr<const std::vector<uint8_t>> stream;
};

// The blocking queue between the loading main thread and the writer.
struct WriteQueue {
    // Guards files, closed and failedBundles. The loading side adds, the writer takes out and
    // notes failures.
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<WritingFile> files;
    bool closed = false;
    std::set<std::string> failedBundles;

    void Add(WritingFile f) {
        {
            std::lock_guard lock(mutex);
            files.push_back(std::move(f));
        }
        // Notified after the lock is released, so the woken writer does not run straight into a
        // held mutex.
        cv.notify_one();
    }
    void Close() {
        {
            std::lock_guard lock(mutex);
            // Closing ends waiting, not writing: files already queued are still taken. A second
            // call is harmless and does happen, from StartExtracting and then from Joiner.
            closed = true;
        }
        cv.notify_all();
    }
    size_t Left() {
        std::lock_guard lock(mutex);
        // Counts waiting files only; one that the writer has already taken out is not included.
        return files.size();
    }
    void Failed(const std::string& bundle) {
        std::lock_guard lock(mutex);
        // A set, so a bundle with several failed files is noted once.
        failedBundles.insert(bundle);
    }
};

// Replaces the file atomically, so a crash never leaves a cut file under the real name and
// the record written after the files never names one that is not on the disk. Throws.
void WriteReplacing(const std::string& path, const char* data, size_t size) {
    // The call reports failure as text, which is turned into an exception so that WriteFiles and
    // WriteBundleHashes can handle it as they do their other errors.
    std::string failure = Engine::WriteFileAtomic(path, std::string_view(data, size));
    if (!failure.empty()) throw std::runtime_error(failure);
}

void WriteOne(const WritingFile& entry) {
    const std::string path = BundleTextAssetExtractor::AssetPathToExtractedFilePath(entry.name);
    // An empty path means that the asset's name was refused as a file name; throwing here marks
    // its bundle as failed.
    if (path.empty()) throw std::runtime_error("not a plain file name: " + entry.name);
    if (auto* d = D::I()) d->Log("Write file: " + path, "WriteFile");
    WriteReplacing(path, reinterpret_cast<const char*>(entry.stream->data()), entry.stream->size());
}

// The writer thread's body: takes files in the order they were added, and returns only when the
// queue is both closed and empty.
void WriteFiles(std::shared_ptr<WriteQueue> q) {
    for (;;) {
        WritingFile entry;
        {
            std::unique_lock lock(q->mutex);
            q->cv.wait(lock, [&] { return q->closed || !q->files.empty(); });
            if (q->files.empty()) return;
            // The entry is moved out under the lock and written after it is released, so a slow
            // disk does not hold up the loading side.
            entry = std::move(q->files.front());
            q->files.pop_front();
        }
        if (!entry.stream) {
            q->Failed(entry.bundle);
            continue;
        }
        // An exception leaving a thread's function ends the program, and one bad file should not
        // stop the rest. It is logged and only its bundle is marked.
        try {
            WriteOne(entry);
        } catch (const std::exception& e) {
            D::Error(std::string("Failed to write file: ") + e.what());
            q->Failed(entry.bundle);
        }
    }
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first; without it the unsigned subtraction would wrap for a suffix
    // longer than the string.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Clears the running flag however the run ends.
struct RunGuard {
    // Lives in the coroutine's frame, so the flag stays set across suspensions and falls on
    // return, on an exception or when the frame is destroyed.
    RunGuard() { S().running = true; }
    ~RunGuard() { S().running = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

}  // namespace

// ---- records ----

bool BundleHashes::Contains(std::string_view bundleName) const { return Find(bundleName) != nullptr; }

// Searches in stored order, so the first of two equal names wins. The pointer is valid only while
// `hashes` stays unchanged.
const BundleHash* BundleHashes::Find(std::string_view bundleName) const {
    for (const auto& h : hashes)
        if (h.name == bundleName) return &h;
    return nullptr;
}

// On bad input `partial` receives the entries read in full before the fault, and the exception
// goes on to the caller.
BundleHashes BundleHashes::Read(std::istream& in, std::vector<BundleHash>* partial) {
    BundleHashes result;
    try {
        // An entry is two strings of at least one length byte each, hence the minimum of 2.
        const int32_t count = ReadCount(in, 2);
        for (int32_t i = 0; i < count; ++i) {
            BundleHash h;
            h.name = ReadString(in);
            h.hash = ReadString(in);
            result.hashes.push_back(std::move(h));
        }
    } catch (...) {
        // Handed over once: copying the list after every entry made a long record quadratic.
        if (partial) *partial = std::move(result.hashes);
        throw;
    }
    if (partial) *partial = result.hashes;
    return result;
}

// Writes the count, then name and hash for each entry, as Read expects. A single entry of "a" and
// "b" takes eight bytes: 01 00 00 00 01 61 01 62.
std::string BundleHashes::Write() const {
    std::string out;
    WriteInt32(out, static_cast<int32_t>(hashes.size()));
    for (const auto& h : hashes) {
        WriteString(out, h.name);
        WriteString(out, h.hash);
    }
    return out;
}

void BundleTextAssetExtractPatterns::ReadListString(std::istream& in, std::vector<std::string>& list) {
    list.clear();
    // An empty string takes one byte, the smallest an entry can be.
    const int32_t count = ReadCount(in, 1);
    for (int32_t i = 0; i < count; ++i) list.push_back(ReadString(in));
}

void BundleTextAssetExtractPatterns::WriteListString(std::string& out, const std::vector<std::string>& list) {
    WriteInt32(out, static_cast<int32_t>(list.size()));
    for (const auto& s : list) WriteString(out, s);
}

void BundleTextAssetExtractPatterns::Read(std::istream& in) {
    // The smallest pattern is 5 bytes: one for an empty name and four for the count of its
    // extensions. Patterns are appended to those already held, while the asset list is replaced.
    const int32_t count = ReadCount(in, 5);
    for (int32_t i = 0; i < count; ++i) {
        BundleAssetPattern p;
        p.bundleName = ReadString(in);
        ReadListString(in, p.extensions);
        patterns.push_back(std::move(p));
    }
    ReadListString(in, assets);
}

std::string BundleTextAssetExtractPatterns::Write() const {
    std::string out;
    WriteInt32(out, static_cast<int32_t>(patterns.size()));
    for (const auto& p : patterns) {
        WriteString(out, p.bundleName);
        WriteListString(out, p.extensions);
    }
    WriteListString(out, assets);
    return out;
}

// ---- extractor ----

bool BundleTextAssetExtractor::Enable() { return S().enable; }
void BundleTextAssetExtractor::SetEnable(bool value) { S().enable = value; }
// Passing an empty loader brings back LoadFromBundle, which StartExtracting uses when none is set.
void BundleTextAssetExtractor::SetAssetLoader(AssetLoader loader) { S().loader = std::move(loader); }

void BundleTextAssetExtractor::ResetForTests() {
    S().enable = false;
    S().assetToFile.clear();
}

const std::vector<std::pair<std::string, std::string>>&
BundleTextAssetExtractor::ExtractingAssetBundlePatterns() {
    // Bundle name and path suffix. An empty suffix takes all assets of the bundle; "bytes" takes
    // paths that end in those letters.
    static const std::vector<std::pair<std::string, std::string>> table{
        {"config.ab", "bytes"},
        {"localization.ab", ""},
        {"audio.multilingualsoundbankdics.bytes.ab", ""},
        {"audio.soundbankevents.bytes.ab", ""},
        {"audio.dependencebank.bytes.ab", ""},
    };
    return table;
}

std::string BundleTextAssetExtractor::TargetDirectory() {
    return Engine::Application::PersistentDataPath() + "/extract";
}
// The record lies beside the extracted files, so removing the directory also removes it and the
// next run starts from nothing.
std::string BundleTextAssetExtractor::BundleHashesFile() { return TargetDirectory() + "/BundleHashes"; }

// Flattens a path into one file name: "Assets/Cfg/A.bytes" becomes "assets.cfg.a.bytes". Only
// ASCII letters are lowered. An empty result means that the name is not usable as a single path
// component, and callers must test for it.
std::string BundleTextAssetExtractor::AssetPathToExtractedFilePath(std::string_view assetPath) {
    std::string name(assetPath);
    for (char& c : name) {
        if (c == '/')
            c = '.';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (!Engine::PathSafety::IsSafeComponent(name)) return {};
    return TargetDirectory() + "/" + name;
}

// A hit is remembered and not checked on disk again. A miss is not remembered, so a file extracted
// later is found.
bool BundleTextAssetExtractor::IsExtracted(const std::string& assetPath) {
    if (S().assetToFile.count(assetPath)) return true;
    const std::string path = AssetPathToExtractedFilePath(assetPath);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    S().assetToFile[assetPath] = path;
    return true;
}

// With extraction enabled the asset path is mapped to its extracted file and a missing file
// throws; otherwise the argument is opened as an ordinary path.
std::unique_ptr<std::istream> BundleTextAssetExtractor::LoadTextStream(const std::string& assetPath) {
    std::string path = assetPath;
    if (S().enable) {
        auto it = S().assetToFile.find(assetPath);
        if (it != S().assetToFile.end()) {
            path = it->second;
        } else {
            path = AssetPathToExtractedFilePath(assetPath);
            std::error_code ec;
            if (path.empty() || !fs::is_regular_file(path, ec))
                throw fs::filesystem_error(assetPath + " not found in extracted files",
                                           std::make_error_code(std::errc::no_such_file_or_directory));
            S().assetToFile[assetPath] = path;
        }
    }
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in)
        throw fs::filesystem_error("cannot open " + path,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    return in;
}

void BundleTextAssetExtractor::ClearExtractedFiles() {
    // Without an error_code argument a failed removal throws, and the cache below is then left as
    // it was.
    fs::remove_all(TargetDirectory());
    S().assetToFile.clear();
}

// A missing or damaged record is logged, not thrown. The entries read before the fault are
// returned, and ExtractAsync extracts the bundles that are missing from them.
BundleHashes BundleTextAssetExtractor::ReadBundleHashes() {
    std::vector<BundleHash> partial;
    try {
        std::ifstream in(BundleHashesFile(), std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + BundleHashesFile());
        return BundleHashes::Read(in, &partial);
    } catch (const std::exception& e) {
        D::Error(std::string("Failed to read bundle hashes: ") + e.what());
        return BundleHashes{partial};
    }
}

void BundleTextAssetExtractor::WriteBundleHashes(const std::vector<std::string>& skip) {
    try {
        BundleHashes record;
        for (const auto& [bundle, filter] : ExtractingAssetBundlePatterns()) {
            // Leaving a bundle out is what makes the next run extract it again, since ExtractAsync
            // treats an unrecorded bundle as stale.
            if (std::find(skip.begin(), skip.end(), bundle) != skip.end()) continue;
            // Records the current hash of each listed bundle, including those this run found up to
            // date and did not extract.
            record.hashes.push_back({bundle, BundleManager::GetHash128(bundle).ToString()});
        }
        const std::string bytes = record.Write();
        WriteReplacing(BundleHashesFile(), bytes.data(), bytes.size());
    } catch (const std::exception& e) {
        D::Error(std::string("Failed to write bundle hashes: ") + e.what());
    }
}

void BundleTextAssetExtractor::GetExtractingAssets(std::string_view bundleName, std::string_view filter,
                                                   std::vector<std::string>& assets) {
    // The callback owns its copy of the suffix and so does not depend on the storage behind the
    // view.
    const std::string f(filter);
    BundleManager::GetBundleAssets(bundleName, assets,
                                   [f](const std::string& path) { return f.empty() || EndsWith(path, f); });
}

void BundleTextAssetExtractor::GetExtractingAssets(std::string_view bundleName,
                                                   std::vector<std::string>& assets) {
    // A bundle that is not in the table adds nothing, so a name left over in an old record is
    // harmless.
    for (const auto& [bundle, filter] : ExtractingAssetBundlePatterns())
        if (bundle == bundleName) GetExtractingAssets(bundle, filter, assets);
}

void BundleTextAssetExtractor::GetExtractingAssets(std::vector<std::string>& assets) {
    for (const auto& [bundle, filter] : ExtractingAssetBundlePatterns())
        GetExtractingAssets(bundle, filter, assets);
}

void BundleTextAssetExtractor::GetExtractingAssets(const std::vector<std::string>& bundleNames,
                                                   std::vector<std::string>& assets) {
    for (const auto& name : bundleNames) GetExtractingAssets(name, assets);
}

Engine::Task<void> BundleTextAssetExtractor::ExtractAsync(std::function<void(float)> onProgress) {
    // A second run would race the first one's files and hash record.
    if (S().running) throw std::logic_error("An extraction is already running.");
    RunGuard guard;
    std::error_code ec;
    // No directory means that nothing was ever extracted or that it was cleared, so everything is
    // extracted without consulting a record.
    if (!fs::is_directory(TargetDirectory(), ec)) {
        std::vector<std::string> assets;
        GetExtractingAssets(assets);
        // Returns before the directory is created, so the next run still counts as a first one.
        if (assets.empty()) co_return;
        fs::create_directories(TargetDirectory());
        auto run = StartExtracting(std::move(assets), std::move(onProgress));
        co_await run;
        co_return;
    }
    // The record is read off the main thread; the bundle lookups that follow wait for the switch
    // back.
    co_await Engine::SwitchToThreadPool();
    BundleHashes recorded = ReadBundleHashes();
    co_await Engine::SwitchToMainThread();
    std::vector<std::string> bundles;
    for (const auto& entry : recorded.hashes) {
        // A changed hash makes the whole bundle stale. With an equal hash its files are still
        // checked, since one may have been deleted.
        if (BundleManager::GetHash128(entry.name).ToString() != entry.hash) {
            bundles.push_back(entry.name);
            continue;
        }
        std::vector<std::string> assets;
        GetExtractingAssets(entry.name, assets);
        for (const auto& a : assets) {
            const std::string path = AssetPathToExtractedFilePath(a);
            if (path.empty() || !fs::exists(path, ec)) {
                bundles.push_back(entry.name);
                // One missing file is enough; going on would list the bundle, and later its
                // assets, more than once.
                break;
            }
        }
    }
    // Catches bundles new to the table and those left out of the record because a file failed.
    for (const auto& [bundle, filter] : ExtractingAssetBundlePatterns())
        if (!recorded.Contains(bundle)) bundles.push_back(bundle);
    std::vector<std::string> assets;
    GetExtractingAssets(bundles, assets);
    // If everything is current the list is empty, and StartExtracting returns without a progress
    // call or a new record.
    auto run = StartExtracting(std::move(assets), std::move(onProgress));
    co_await run;
}

// Loads on the main thread and writes on a second one. Progress runs from 0 to 0.5 while loading
// and from 0.5 to 1 while the queue drains.
Engine::Task<void> BundleTextAssetExtractor::StartExtracting(std::vector<std::string> assets,
                                                             std::function<void(float)> onProgress) {
    if (assets.empty()) co_return;
    // Shared between this coroutine, the writer and the joiner, so it lasts as long as the longest
    // of them.
    auto queue = std::make_shared<WriteQueue>();
    std::thread writer(WriteFiles, queue);
    // The writer is joined whatever happens to this task.
    struct Joiner {
        std::thread& t;
        std::shared_ptr<WriteQueue> q;
        Joiner(std::thread& thread, std::shared_ptr<WriteQueue> queue) : t(thread), q(std::move(queue)) {}
        ~Joiner() {
            // Close must precede join, or the writer would wait for files for ever. Destroying a
            // std::thread that is still joinable would end the program; after the normal join
            // below, joinable() is false.
            q->Close();
            if (t.joinable()) t.join();
        }
    } joiner(writer, queue);

    // Picked once, so a loader set during the run takes effect only in the next one.
    const AssetLoader load = S().loader ? S().loader : AssetLoader(LoadFromBundle);
    const size_t count = assets.size();
    size_t index = 0;
    auto watch = std::chrono::steady_clock::now();
    for (const auto& asset : assets) {
        auto name = BundleManager::GetBundleName(asset);
        WritingFile file{asset, name ? name->bundleName : std::string(), nullptr};
        try {
            file.stream = load(asset);
        } catch (const std::exception& e) {
            D::Error("Failed to load " + asset + ": " + e.what());
        }
        // Queued even when loading failed: the null stream tells the writer to mark the bundle.
        queue->Add(std::move(file));
        ++index;
        // Loading makes up the first half: the third of ten assets reports 3 / 10 * 0.5 = 0.15.
        if (onProgress) onProgress(static_cast<float>(index) / static_cast<float>(count) * 0.5f);
        // Gives the frame back once the time slice is used up. The clock restarts after the wait,
        // so time spent in other work is not counted.
        if (std::chrono::steady_clock::now() - watch >= std::chrono::milliseconds(AssetLoadingTimePerFrame)) {
            co_await Engine::NextFrame();
            watch = std::chrono::steady_clock::now();
        }
    }
    queue->Close();
    // Writing makes up the second half: with ten assets and four left it reports 0.5 + 0.5 * 6 /
    // 10 = 0.8.
    while (queue->Left() > 0) {
        co_await Engine::NextFrame();
        if (onProgress)
            onProgress(0.5f + 0.5f * static_cast<float>(count - queue->Left()) / static_cast<float>(count));
    }
    // The queue can be empty while the last file is still being written, so the join may block and
    // is done away from the main thread.
    co_await Engine::SwitchToThreadPool();
    writer.join();
    std::vector<std::string> skip;
    {
        std::lock_guard lock(queue->mutex);
        // Read after the join, when the writer can add no more failures.
        skip.assign(queue->failedBundles.begin(), queue->failedBundles.end());
    }
    // A bundle with a file missing keeps no record: the next run extracts it again.
    WriteBundleHashes(skip);
    // The last progress call and the caller's continuation belong on the main thread. A value of 1
    // marks the end of the run, not that each file was written.
    co_await Engine::SwitchToMainThread();
    if (onProgress) onProgress(1);
}

}  // namespace Qvn::ResourceManagement
