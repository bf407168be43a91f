/*
 * Exercises Prefs as a store that keeps values in memory and writes them to one file on Save.
 * Reload stands in for a restart: it drops the memory state, and the next access reads the file
 * again. The tests cover typed values, damaged and leftover files, a writer killed in mid-save,
 * concurrent use, a change of data folder and a failing save. The fixture gives them a data folder
 * of their own, so they may overwrite or block the file freely.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "AppFolders.hpp"
#include "engine/File/WriteFailures.hpp"
#include "engine/Log.hpp"

using Engine::Prefs;
namespace fs = std::filesystem;

using PrefsTest = AppFolders;

TEST_F(PrefsTest, TypedValuesSurviveAReload) {
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Prefs::GetInt("a", 7), 7);
    // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit an int
    // literal.
    Prefs::SetInt("a", -2147483647 - 1);
    Prefs::SetFloat("f", 0.1f);
    // The explicit length of 19 keeps the embedded NUL: 12 bytes up to the space, 3 for the UTF-8
    // character, 1 for the NUL and 3 for "end". Without it the string would stop at the NUL.
    Prefs::SetString("s", std::string("line1\nline2 \xE4\xB8\xAD\0end", 19));
    Prefs::SetString("key with\nnewline", "");
    Prefs::SetInt("gone", 1);
    Prefs::DeleteKey("gone");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("a"), -2147483647 - 1);
    EXPECT_EQ(Prefs::GetFloat("f"), 0.1f);
    EXPECT_EQ(Prefs::GetString("s"), std::string("line1\nline2 \xE4\xB8\xAD\0end", 19));
    EXPECT_TRUE(Prefs::HasKey("key with\nnewline"));
    EXPECT_FALSE(Prefs::HasKey("gone"));
    // A getter of another type answers its default, as the original does.
    EXPECT_EQ(Prefs::GetString("a", "dflt"), "dflt");
    // Int and float are not converted into each other either; a type mismatch gives the default.
    EXPECT_EQ(Prefs::GetInt("f", 3), 3);
    EXPECT_EQ(Prefs::GetFloat("s", 1.5f), 1.5f);
    // Setting another type replaces the value.
    Prefs::SetString("a", "text");
    EXPECT_EQ(Prefs::GetInt("a", 9), 9);
    EXPECT_EQ(Prefs::GetString("a"), "text");
}

TEST_F(PrefsTest, UnsavedChangesAreLostOnRestartAndDeleteAllPersists) {
    Prefs::SetInt("kept", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("unsaved", 2);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("kept"), 1);
    EXPECT_FALSE(Prefs::HasKey("unsaved"));
    Prefs::DeleteAll();
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_FALSE(Prefs::HasKey("kept"));
}

TEST_F(PrefsTest, DamagedFileIsTreatedAsMissingAndLoggedOnce) {
    Prefs::SetInt("n", 5);
    Prefs::SetString("s", "hello");
    ASSERT_TRUE(Prefs::Save());
    std::string good = QvnTest::ReadFile(Prefs::FilePath());
    std::string flipped = good;
    // Turns hello into jello. The length stays the same, so the stored sizes still fit and the
    // checksum has to catch it.
    flipped[flipped.find("hello")] = 'j';
    const std::string damaged[] = {
        "",                                     // empty
        good.substr(0, good.size() / 2),        // cut short
        flipped,                                // one byte changed: checksum
        good + "trailing",                      // bytes after the end
        "QVNPREFS 1\ns 99999999999 1\nk\nv\n",  // a count larger than the file
        "\x89PNG garbage",
    };
    for (const std::string& bytes : damaged) {
        QvnTest::WriteFile(Prefs::FilePath(), bytes);
        Prefs::Reload();
        // Capturing starts after Reload and still sees the warning, because the file is read on
        // the first access. HasKey triggers that read; GetString must not log a second time.
        Engine::LogCapture cap;
        EXPECT_FALSE(Prefs::HasKey("n"));
        EXPECT_EQ(Prefs::GetString("s", "none"), "none");
        EXPECT_EQ(cap.Count(Engine::LogType::Warning), 1u);
        EXPECT_TRUE(cap.Contains("damaged"));
    }
    // Saving replaces the damaged file.
    Prefs::SetInt("n", 6);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("n"), 6);
}

TEST_F(PrefsTest, StaleTemporaryFileLeavesOldValuesAndIsRemoved) {
    Prefs::SetString("token", "old");
    ASSERT_TRUE(Prefs::Save());
    std::string good = QvnTest::ReadFile(Prefs::FilePath());
    // What a process killed between writing and renaming leaves behind.
    fs::path stale = Prefs::FilePath() + ".tmp.12345.1";
    QvnTest::WriteFile(stale, good.substr(0, good.size() - 10));
    // The leftover file must be neither loaded nor kept: by the time the first value has been
    // read, it is gone.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetString("token"), "old");
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(PrefsTest, KilledWriterLeavesOldOrNewFileNeverABrokenOne) {
    Prefs::SetInt("round", 0);
    Prefs::SetString("payload", "0");
    ASSERT_TRUE(Prefs::Save());
    // Empties the stdio buffers before fork, so the child does not inherit pending output that
    // could be written twice.
    fflush(nullptr);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int before = Prefs::GetInt("round");
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Keeps saving large files until killed.
            Engine::Log::SetConsole(false);
            for (int round = before + 1;; ++round) {
                Prefs::SetInt("round", round);
                // Length and letter both follow from the round number, so a payload from another
                // round shows up. Round 30 gives 200002 bytes (30 % 7 = 2) of 'e' (30 % 26 = 4).
                Prefs::SetString("payload",
                                 std::string(200000 + round % 7, static_cast<char>('a' + round % 26)));
                // _exit leaves without running the test program's exit handlers, and a normal exit
                // makes the WIFSIGNALED check in the parent fail.
                if (!Prefs::Save()) ::_exit(3);
            }
        }
        // Waits 20, 35, 50, 65 and 80 ms over the attempts, so the kill lands at different points
        // of the save loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + attempt * 15));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own";
        Prefs::Reload();
        // A missing or damaged file would give -1, which is below before and fails the check that
        // follows.
        int round = Prefs::GetInt("round", -1);
        std::string payload = Prefs::GetString("payload");
        ASSERT_GE(round, before);
        // Round 0 was saved with the payload "0", which does not follow the formula.
        if (round > 0) {
            EXPECT_EQ(payload, std::string(200000 + round % 7, static_cast<char>('a' + round % 26)));
        }
        for (auto& entry : fs::directory_iterator(fs::path(Prefs::FilePath()).parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

TEST_F(PrefsTest, ConcurrentWritersAndSavesStayConsistent) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread writes its own key, so the final value is 199 whatever the
                // interleaving, while saves at i = 0, 50, 100 and 150 overlap with writes from the
                // other threads.
                Prefs::SetInt("t" + std::to_string(t), i);
                if (i % 50 == 0) Prefs::Save();
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(Prefs::GetInt("t" + std::to_string(t)), 199);
}

TEST_F(PrefsTest, EachFolderHasItsOwnPreferences) {
    Prefs::SetInt("x", 1);
    ASSERT_TRUE(Prefs::Save());
    QvnTest::TempDir other("platform-other");
    ASSERT_EQ(Engine::Application::Configure({"--data", other.Path().string()}), std::nullopt);
    // No Reload is called here: changing the data folder is enough to make Prefs use the other
    // file.
    EXPECT_FALSE(Prefs::HasKey("x"));
    EXPECT_EQ(Prefs::FilePath(), other.Path().string() + "/prefs.dat");
}

TEST_F(PrefsTest, SaveFailureIsReportedAndValuesKept) {
    Prefs::SetInt("x", 1);
    // A folder where the file should be: the rename fails, whoever runs the test.
    fs::create_directories(Prefs::FilePath() + "/blocker");
    Engine::LogCapture cap;
    EXPECT_FALSE(Prefs::Save());
    EXPECT_EQ(cap.Count(Engine::LogType::Error), 1u);
    EXPECT_EQ(Prefs::GetInt("x"), 1);
    // The caller gets the file and the OS's text, and the failure counts for the process.
    const uint64_t failedBefore = Engine::WriteFailuresSoFar().count;
    std::string why;
    EXPECT_FALSE(Prefs::Save(why));
    EXPECT_NE(why.find(Prefs::FilePath()), std::string::npos) << why;
    EXPECT_NE(why.find(std::strerror(EISDIR)), std::string::npos) << why;
    EXPECT_EQ(Engine::WriteFailuresSoFar().count, failedBefore + 1);
    EXPECT_NE(Engine::WriteFailuresSoFar().last.find(std::strerror(EISDIR)), std::string::npos);
    fs::remove_all(Prefs::FilePath());
    // The string still holds the last error; a successful save must clear it.
    EXPECT_TRUE(Prefs::Save(why));
    EXPECT_EQ(why, "");
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("x"), 1);
    // The failed saves must not leave their temporary files next to prefs.dat.
    for (auto& entry : fs::directory_iterator(fs::path(Prefs::FilePath()).parent_path()))
        EXPECT_EQ(entry.path().filename().string(), "prefs.dat");
}
