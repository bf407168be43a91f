// The SDK's own files against well-known tools doing the same job in the same run:
//   PackageCheck  MD5 plus taking the assembly out of a 10 MiB update package (read from
//                 disk) against `md5sum` plus `unzip -p` (their process start included)
//   GzipLog       the gzip copy of a 50 MiB log (zlib level 6, written through a synced
//                 temporary file) against `gzip -6 -c` plus `sync` of its output
//   Inserts       rows per second in one transaction into the object database against raw
//                 sqlite3 with one prepared statement, both on files in the same folder
// Counters: ours_ns, ref_ns (per run, per row for Inserts) and ratio = ours / ref; Inserts
// also reports ours_rows_s and ref_rows_s.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchReport.hpp"
#include "engine/Application.hpp"
#include "sdk/core/HotUpdate/UpdatePackage.hpp"
#include "sdk/core/Realm/Realm.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogCache.hpp"

namespace {

namespace fs = std::filesystem;
using ZelBench::Clock;
using ZelBench::Ns;
using ZelBench::Report;

// The initialiser runs once, on the first call, so the engine's paths are set before any benchmark
// that starts from Folder() uses the SDK. The process id in the name keeps two runs at the same
// time out of each other's files.
const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("zel_storagebench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Engine::ApplicationSettings s;
        s.persistentDataPath = dir.string();
        s.temporaryCachePath = (dir / "tmp").string();
        Engine::Application::Apply(s);
        return dir;
    }();
    return folder;
}

// Waits for the command and is true only for exit status 0, so a missing tool counts as a failure
// as well. The time of a call includes starting the shell.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A file that can't be opened gives an empty string rather than an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Half random bytes, half repeated text: a package that compresses like code does.
void WriteMixed(const fs::path& path, size_t bytes) {
    // A fixed seed gives the same bytes in every run, so the package's size and compression don't
    // vary between runs.
    std::mt19937_64 random(42);
    std::ofstream out(path, std::ios::binary);
    std::string chunk(4096, '\0');
    // Whole chunks are written, so a size that isn't a multiple of 4096 is rounded up; 10 MiB is
    // exactly 2560 chunks.
    for (size_t written = 0; written < bytes; written += chunk.size()) {
        for (size_t i = 0; i < chunk.size(); ++i) {
            // Runs of 512 bytes alternate: 0 to 511 are text, 512 to 1023 random, and so on, four
            // of each in a chunk. The text is 26 characters long, so the modulus must change with
            // it to keep the terminating zero out.
            chunk[i] = (i / 512) % 2 ? static_cast<char>(random()) : "mov eax, ebx; call update;"[i % 26];
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
}

void BM_PackageCheck(benchmark::State& state) {
    const fs::path dir = Folder() / "package";
    fs::create_directories(dir);
    WriteMixed(dir / "ZEL.HotUpdate.dll", 10u << 20);
    const fs::path package = dir / "update.zip";
    // zip adds to an archive that already exists, so one left by an earlier call has to go first.
    fs::remove(package);
    // Running inside the folder stores the entry under its bare name, the name unzip asks for
    // below.
    if (!Shell("cd '" + dir.string() + "' && zip -q -X update.zip ZEL.HotUpdate.dll")) {
        state.SkipWithError("zip is not installed");
        return;
    }
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The read is inside the timer because md5sum and unzip also have to read the package from
        // disk.
        const std::string bytes = ReadAll(package);
        const std::string md5 = Zel::Utils::CommonUtil::GetMd5(bytes);
        std::string error;
        auto read = Zel::HotUpdate::UpdatePackage::Read(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 64u << 20, &error);
        if (!read || md5.size() != 32) state.SkipWithError("the package did not read");
        benchmark::DoNotOptimize(read);
        auto t1 = Clock::now();
        if (!Shell("md5sum '" + package.string() + "' > /dev/null && unzip -p '" + package.string() +
                   "' ZEL.HotUpdate.dll > /dev/null")) {
            state.SkipWithError("md5sum or unzip failed");
        }
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()));
}
// Wall time is needed here: the default CPU time would leave out the work done in the child
// processes.
BENCHMARK(BM_PackageCheck)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_GzipLog(benchmark::State& state) {
    const fs::path dir = Folder() / "gzip";
    fs::create_directories(dir);
    const fs::path log = dir / "log_20260301.log";
    {
        // The stream lives in its own block, so it is flushed and closed before anything
        // compresses the file.
        std::ofstream out(log, std::ios::binary);
        std::string line;
        // Stops at the first line that reaches 50 MiB, so the log may run over by less than one
        // line. The two changing numbers keep the lines from being identical.
        for (size_t written = 0, i = 0; written < (50u << 20); ++i) {
            line = "[UTC 2026-03-01 10:00:00.000] [Information] [sdkzel]V3SDKManager: request " +
                   std::to_string(i) + " finished in " + std::to_string(i % 977) + " ms\n";
            out << line;
            written += line.size();
        }
    }
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Zel::Utils::LogCache::CompressFile(log.string(), (dir / "ours.zip").string());
        auto t1 = Clock::now();
        // sync is given the one file, so the reference also pays for getting its output to disk.
        if (!Shell("gzip -6 -c '" + log.string() + "' > '" + (dir / "ref.gz").string() + "' && sync '" +
                   (dir / "ref.gz").string() + "'")) {
            state.SkipWithError("gzip failed");
        }
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
    }
    // Sizes from the last pass, as each pass overwrites both outputs. The times compare like with
    // like only while these two are close.
    state.counters["ours_bytes"] = static_cast<double>(fs::file_size(dir / "ours.zip"));
    state.counters["ref_bytes"] = static_cast<double>(fs::file_size(dir / "ref.gz"));
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GzipLog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The columns and the key match the reference's CREATE TABLE in BM_Inserts; change both together.
const Zel::RealmObjectSchema& NoteSchema() {
    static const Zel::RealmObjectSchema schema{"Note",
                                               {{"id", Zel::RealmColumnType::Text},
                                                {"text", Zel::RealmColumnType::Text},
                                                {"at", Zel::RealmColumnType::Integer}},
                                               "id"};
    return schema;
}

void BM_Inserts(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const fs::path dir = Folder() / "db";
    fs::create_directories(dir);
    Zel::RealmSchema::Register(NoteSchema());
    const std::string text(80, 'h');
    double oursNs = 0, refNs = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path oursPath = dir / ("ours" + std::to_string(round) + ".realm");
        // The increment comes on the second name so that both files of a pass share a number:
        // ours0.realm with ref0.db, then ours1.realm with ref1.db. Every pass inserts the same
        // ids, which are primary keys, so it needs new files.
        const fs::path refPath = dir / ("ref" + std::to_string(round++) + ".db");
        auto t0 = Clock::now();
        {
            // Opening, and letting go of the handle at the end of the block, are both timed, as
            // the open and close of the reference are.
            auto realm = Zel::Realm::Open(oursPath.string());
            realm->Write([&] {
                for (int i = 0; i < rows; ++i) {
                    realm->Insert(NoteSchema(),
                                  {{"id", "n" + std::to_string(i)}, {"text", text}, {"at", int64_t{i}}});
                }
            });
        }
        auto t1 = Clock::now();
        {
            sqlite3* db = nullptr;
            sqlite3_open(refPath.c_str(), &db);
            sqlite3_exec(db,
                         "CREATE TABLE Note (id TEXT, text TEXT, at INTEGER, PRIMARY KEY (id)); PRAGMA "
                         "user_version = 1",
                         nullptr, nullptr, nullptr);
            // One transaction round all rows means one commit; without it sqlite would commit
            // every row separately.
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO Note (id, text, at) VALUES (?, ?, ?)", -1, &insert, nullptr);
            for (int i = 0; i < rows; ++i) {
                const std::string id = "n" + std::to_string(i);
                // SQLITE_TRANSIENT makes sqlite take its own copy, as id is gone at the end of
                // each pass.
                sqlite3_bind_text(insert, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, i);
                sqlite3_step(insert);
                // A statement that has been stepped must be reset before new values can be bound
                // to it.
                sqlite3_reset(insert);
            }
            // sqlite3_close refuses to close a connection that still has unfinalized statements,
            // so this comes first.
            sqlite3_finalize(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
        fs::remove(oursPath);
        fs::remove(refPath);
    }
    // Rows over all passes: 5 passes of 10,000 are 50,000, so 250 ms in total would give 200,000
    // rows a second and 5,000 ns a row.
    const double total = static_cast<double>(state.iterations()) * rows;
    state.counters["ours_rows_s"] = total / (oursNs / 1e9);
    state.counters["ref_rows_s"] = total / (refNs / 1e9);
    Report(state, oursNs, refNs, total);
}
BENCHMARK(BM_Inserts)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after the last benchmark, since they share the folder. With the error code a failed
    // removal doesn't throw, and the exit status stays 0.
    fs::remove_all(Folder(), ec);
    return 0;
}
