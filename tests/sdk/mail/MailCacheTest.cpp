#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Prefs.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"
#include "sdk/services/mail/MailRecordCodec.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::MailCacheManager;
using Zel::MailData;
using Ids = MailCacheManager::MailIdList;
namespace fs = std::filesystem;

MailData Mail(int64_t id, int32_t box, double createTime, int32_t flags = 0,
              std::string subject = "subject") {
    MailData m;
    m.Brief = "brief " + std::to_string(id);
    m.Body = std::nullopt;
    m.Extdata = "";
    MailData::MailBase b;
    b.MailId = id;
    b.BoxId = box;
    b.CreateTime = createTime;
    b.Flags = flags;
    b.Head.Subject = std::move(subject);
    m.Base = b;
    return m;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void SetCharacter(const std::string& id) {
    auto info = std::make_shared<Zel::SDKCharacterInfo>();
    info->CharacterId = id;
    Zel::V3SDKManager::Instance().SetCharacterInfo(info);
}

class MailCache : public ::testing::Test {
protected:
    void SetUp() override {
        SetCharacter("c1");
        MailCacheManager::Init();
        MailCacheManager::ResetMemoryForTests();
        MailCacheManager::SetMissingMailFetcher([this](const Ids& ids) { fetched.push_back(ids); });
    }
    void TearDown() override {
        MailCacheManager::DeInit();
        MailCacheManager::SetMissingMailFetcher({});
        MailCacheManager::ResetMemoryForTests();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
    }
    // What a new process would see: the writer flushed and memory dropped.
    void Restart() {
        MailCacheManager::DeInit();
        MailCacheManager::Init();
        MailCacheManager::ResetMemoryForTests();
    }
    fs::path CharDir(const std::string& id = "c1") const {
        return scope.Data() / "zel" / "mail" / ("character_" + id);
    }

    ZelTest::SdkScope scope;
    std::vector<Ids> fetched;
};

TEST_F(MailCache, SavedMailsSurviveARestartSortedNewestFirst) {
    MailCacheManager::SaveMail(Mail(1, 0, 100, 1));
    MailCacheManager::SaveMail(Mail(2, 0, 300, 0));
    MailCacheManager::SaveMail(Mail(3, 0, 200, 9));
    MailCacheManager::SaveMail(Mail(4, 5, 50, 0));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::SaveMailIDList(Ids{1, 2, 3, 4});
    EXPECT_GE(MailCacheManager::GetBiggestMailID(), 4);
    Restart();

    EXPECT_TRUE(fs::is_regular_file(CharDir() / "box_mail_id_list"));
    EXPECT_TRUE(fs::is_regular_file(CharDir() / "mail_id_list"));
    EXPECT_TRUE(fs::is_regular_file(CharDir() / "box_5" / "mail_4"));
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{2, 3, 1, 4}));
    // Mail 3 is read and its attachment taken: nothing to synchronise.
    EXPECT_EQ(MailCacheManager::GetMailIdsWithNeedUpdateStatus(), (Ids{2, 1, 4}));
    auto info = MailCacheManager::GetBoxInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].BoxId, 0);
    EXPECT_EQ(info[0].TotalNum, 3);
    EXPECT_EQ(info[0].UnReadNum, 1);
    EXPECT_EQ(info[1].BoxId, 5);

    auto mails = MailCacheManager::LoadMails(Ids{3, 2}, 0);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].MailId(), 3);
    EXPECT_EQ(mails[0].Brief, "brief 3");
    EXPECT_EQ(mails[0].Base->Flags, 9);
    EXPECT_EQ(mails[0].Base->Head.Subject, "subject");
    // Absent and empty texts stay apart.
    EXPECT_FALSE(mails[0].Body.has_value());
    EXPECT_EQ(mails[0].Extdata, "");
    EXPECT_FALSE(mails[0].Base->Head.From.has_value());
    EXPECT_TRUE(fetched.empty());
}

TEST_F(MailCache, FilesAreEncryptedAndBoundToTheirPlace) {
    MailCacheManager::SaveMail(Mail(10, 1, 10, 0, "a secret subject"));
    MailCacheManager::SaveMail(Mail(11, 1, 11, 0, "another subject"));
    MailCacheManager::SaveBoxMailIDList();
    Restart();
    const auto file10 = CharDir() / "box_1" / "mail_10";
    const auto file11 = CharDir() / "box_1" / "mail_11";
    EXPECT_EQ(ReadAll(file10).find("secret"), std::string::npos);
    // The key lives in the protected storage, not beside the files.
    EXPECT_FALSE(fs::exists(CharDir() / "key"));

    // A file copied over another mail's does not pass for it; a flipped byte neither.
    fs::copy_file(file10, file11, fs::copy_options::overwrite_existing);
    std::string bytes = ReadAll(file10);
    bytes[bytes.size() / 2] ^= 1;
    std::ofstream(file10, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(MailCacheManager::LoadMails(Ids{10, 11}, 1).empty());
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], (Ids{10, 11}));
    EXPECT_EQ(MailCacheManager::GetBoxID(10), MailCacheManager::BoxIdNotFound);
}

TEST_F(MailCache, DamagedBoxTableCountsAsMissingAndIsCounted) {
    MailCacheManager::SaveMail(Mail(1, 0, 1));
    MailCacheManager::SaveBoxMailIDList();
    Restart();
    std::ofstream(CharDir() / "box_mail_id_list", std::ios::binary | std::ios::trunc) << "garbage bytes";
    MailCacheManager::UpdateBoxMailIDList();
    EXPECT_TRUE(MailCacheManager::LoadAllBoxMailIDList().empty());
    EXPECT_EQ(MailCacheManager::CryptoFailedCount(), 1);
    // The count is kept across starts, stored from the main thread.
    Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(Engine::Prefs::GetInt(MailCacheManager::MailCryptoFailedKey), 1);
    // A good table resets the count; writes never fall back to plain text.
    MailCacheManager::SaveMail(Mail(2, 0, 2, 0, "plain?"));
    MailCacheManager::SaveBoxMailIDList();
    Restart();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{2}));
    EXPECT_EQ(MailCacheManager::CryptoFailedCount(), 0);
    Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    EXPECT_EQ(Engine::Prefs::GetInt(MailCacheManager::MailCryptoFailedKey), 0);
    EXPECT_EQ(ReadAll(CharDir() / "box_0" / "mail_2").find("plain?"), std::string::npos);
}

TEST_F(MailCache, PagesFollowTheStartMail) {
    for (int64_t id = 1; id <= 5; ++id) MailCacheManager::SaveMail(Mail(id, 2, static_cast<double>(id)));
    MailCacheManager::SaveBoxMailIDList();  // 5 4 3 2 1
    struct Case {
        int64_t start;
        int32_t size;
        Ids page;
    };
    const Case cases[] = {{99, 2, {5, 4}}, {4, 2, {3, 2}}, {2, 5, {1}}, {1, 3, {}}, {5, 0, {}}, {5, -1, {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(MailCacheManager::GetMailIDListWith(2, c.start, c.size), c.page)
            << c.start << "/" << c.size;
    }
    EXPECT_TRUE(MailCacheManager::GetMailIDListWith(7, 0, 5).empty());
    EXPECT_FALSE(MailCacheManager::LoadMails(2, 1, 3).has_value());
    auto page = MailCacheManager::LoadMails(2, 4, 2);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[1].MailId(), 2);
    EXPECT_EQ(MailCacheManager::LoadMailsPublic(Ids{1, 9}, 2).size(), 1u);
    EXPECT_TRUE(MailCacheManager::LoadMailsPublic(Ids{9}, 2).empty());
}

TEST_F(MailCache, MissingMailFileIsDroppedAndFetchedAgain) {
    MailCacheManager::SaveMail(Mail(1, 0, 1));
    MailCacheManager::SaveMail(Mail(2, 0, 2));
    MailCacheManager::SaveBoxMailIDList();
    Restart();
    fs::remove(CharDir() / "box_0" / "mail_1");
    auto mails = MailCacheManager::LoadMails(Ids{1, 2}, 0);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].MailId(), 2);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], (Ids{1}));
    Restart();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{2}));
}

TEST_F(MailCache, FlagUpdatesReachRecordsEntriesAndFiles) {
    MailCacheManager::SaveMail(Mail(1, 0, 1, 16));
    MailCacheManager::SaveMail(Mail(2, 3, 2, 0));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::UpdateIsRead(Ids{1, 2, 77}, true);
    MailCacheManager::UpdateIsShared(Ids{2}, true);
    MailCacheManager::UpdateFlags({{2, 8}, {1, 0}, {2, 2}});
    MailCacheManager::UpdateMailFlags(Ids{1}, [](MailData& m) { m.Base->SetIsStar(true); });
    MailCacheManager::UpdateGetAttachment(Ids{1}, true);
    Restart();
    auto one = MailCacheManager::LoadMails(Ids{1}, 0);
    auto two = MailCacheManager::LoadMails(Ids{2}, 3);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0].Base->Flags, 1 | 2 | 8);  // bit 4 dropped by the first setter
    EXPECT_EQ(two[0].Base->Flags, 1 | 4 | 8);  // the first notification for a mail wins
    auto info = MailCacheManager::GetBoxInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].UnReadNum + info[1].UnReadNum, 0);
    EXPECT_EQ(MailCacheManager::GetMailIdsWithNeedUpdateStatus(), Ids{});

    MailCacheManager::SaveMail(Mail(3, 0, 3, 1));
    EXPECT_EQ(MailCacheManager::FilterUnreadMailIds(Ids{3, 1, 99, 2}), (Ids{99}));
    EXPECT_FALSE(MailCacheManager::FilterUnreadMailIds(std::nullopt).has_value());
}

TEST_F(MailCache, MoveAndRemovalLeaveNoStaleFiles) {
    MailCacheManager::SaveMail(Mail(1, 0, 1));
    MailCacheManager::SaveMail(Mail(2, 0, 2));
    MailCacheManager::SaveMail(Mail(3, 4, 3));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::MoveMail(Ids{1, 3, 50}, 7);
    EXPECT_EQ(MailCacheManager::GetBoxID(1), 7);
    EXPECT_EQ(MailCacheManager::GetBoxID(3), 7);
    // A write still queued must not bring a removed mail's file back.
    MailCacheManager::SaveMail(Mail(5, 0, 5));
    MailCacheManager::RemoveMail(Ids{5, 404});
    MailCacheManager::CheckMailIsDeleteInServer(Ids{2, 3}, {Mail(3, 7, 3)});
    Restart();
    EXPECT_FALSE(fs::exists(CharDir() / "box_0" / "mail_1"));
    EXPECT_FALSE(fs::exists(CharDir() / "box_0" / "mail_2"));
    EXPECT_FALSE(fs::exists(CharDir() / "box_0" / "mail_5"));
    EXPECT_FALSE(fs::exists(CharDir() / "box_4" / "mail_3"));
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{3, 1}));
    auto moved = MailCacheManager::LoadMails(Ids{3, 1}, 7);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].BoxId(), 7);

    MailCacheManager::RemoveMailWithBoxId(7);
    EXPECT_TRUE(MailCacheManager::GetBoxInfo().empty());
    Restart();
    auto table = MailCacheManager::LoadBoxMailIDList();
    ASSERT_TRUE(table.count(7));  // the box stays, empty
    EXPECT_TRUE(table[7].empty());
    EXPECT_FALSE(fs::exists(CharDir() / "box_7" / "mail_3"));

    MailCacheManager::SaveMailIDList(Ids{1});
    MailCacheManager::RemoveMailIDList();
    MailCacheManager::RemoveBoxMailIDList();
    Restart();
    EXPECT_FALSE(fs::exists(CharDir() / "mail_id_list"));
    EXPECT_FALSE(fs::exists(CharDir() / "box_mail_id_list"));
}

TEST_F(MailCache, AddKeepsTheFirstEntryAndDuplicateBoxesAreListed) {
    MailCacheManager::AddBoxMailID(1, 0, 10, 0);
    MailCacheManager::AddBoxMailID(1, 0, 20, 1);
    EXPECT_EQ(MailCacheManager::LoadBoxMailIDList()[0],
              (std::vector<MailCacheManager::BoxEntry>{{1, 10, 0}}));
    MailCacheManager::SaveMail(Mail(1, 3, 10));
    EXPECT_TRUE(MailCacheManager::CheckMailIDIsExistInCache(1, 0));
    EXPECT_TRUE(MailCacheManager::CheckMailIDIsExistInCache(1, 3));
    EXPECT_EQ(MailCacheManager::GetBoxID(1), 0);
    MailCacheManager::RemoveBoxMailID(1, 0);
    MailCacheManager::RemoveBoxMailID(1, 99);
    EXPECT_EQ(MailCacheManager::GetBoxID(1), 3);
}

TEST_F(MailCache, CharactersKeepApartAndUnsafeIdsWriteNothing) {
    MailCacheManager::SaveMail(Mail(1, 0, 1));
    MailCacheManager::SaveBoxMailIDList();
    SetCharacter("c2");
    MailCacheManager::UpdateBoxMailIDList();
    EXPECT_TRUE(MailCacheManager::LoadAllBoxMailIDList().empty());
    // Records stay in memory across the switch (found by mail id); the table is c2's.
    EXPECT_EQ(MailCacheManager::LoadMails(Ids{1}, 0).size(), 1u);
    EXPECT_TRUE(MailCacheManager::GetBoxInfo().empty());
    SetCharacter("c1");
    MailCacheManager::UpdateBoxMailIDList();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{1}));

    SetCharacter("");
    MailCacheManager::UpdateBoxMailIDList();
    MailCacheManager::SaveMail(Mail(2, 0, 2));
    MailCacheManager::SaveBoxMailIDList();
    SetCharacter("../evil");
    MailCacheManager::UpdateBoxMailIDList();
    MailCacheManager::SaveMail(Mail(3, 0, 3));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::Flush();
    EXPECT_TRUE(fs::is_regular_file(CharDir("") / "box_0" / "mail_2"));
    EXPECT_FALSE(fs::exists(scope.Data() / "zel" / "evil"));
    EXPECT_FALSE(fs::exists(scope.Data() / "zel" / "mail" / "character_.."));
}

TEST_F(MailCache, ShorterTableLeavesNothingOfTheLongerOne) {
    for (int64_t id = 1; id <= 200; ++id) MailCacheManager::SaveMail(Mail(id, 0, static_cast<double>(id)));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::Flush();
    auto longSize = fs::file_size(CharDir() / "box_mail_id_list");
    Ids all(199);
    for (int64_t i = 0; i < 199; ++i) all[static_cast<size_t>(i)] = i + 2;
    MailCacheManager::RemoveMail(all);
    Restart();
    EXPECT_LT(fs::file_size(CharDir() / "box_mail_id_list"), longSize);
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{1}));
    EXPECT_GE(MailCacheManager::GetBiggestMailID(), 200);
}

}  // namespace

namespace {

TEST_F(MailCache, QuitWritesEveryQueuedChange) {
    for (int64_t id = 1; id <= 50; ++id) MailCacheManager::SaveMail(Mail(id, 1, static_cast<double>(id)));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::RemoveMail(Ids{50});
    Engine::Application::NotifyQuitting();
    // The writer has ended: every change made before the quit is on disk already.
    for (int64_t id = 1; id < 50; ++id) {
        EXPECT_TRUE(fs::is_regular_file(CharDir() / "box_1" / ("mail_" + std::to_string(id)))) << id;
    }
    EXPECT_FALSE(fs::exists(CharDir() / "box_1" / "mail_50"));
    MailCacheManager::Init();
    MailCacheManager::UpdateBoxMailIDList();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList().size(), 49u);
}

}  // namespace

namespace {

// A switch of character neither waits for the writer nor drops the records in memory; a
// character that logs in again before its table reached the disk reads the queued table.
TEST_F(MailCache, ACharacterSwitchDoesNotWaitForTheWriter) {
    const std::string body(20000, 'b');
    constexpr int64_t kMails = 1500;
    for (int64_t id = 1; id <= kMails; ++id) {
        auto mail = Mail(id, 1, static_cast<double>(id));
        mail.Body = body;
        MailCacheManager::SaveMail(mail);
    }
    MailCacheManager::SaveBoxMailIDList();
    SetCharacter("c2");
    MailCacheManager::UpdateBoxMailIDList();
    SetCharacter("c1");
    MailCacheManager::UpdateBoxMailIDList();
    // The writer makes the character's folder: it may not be there yet.
    size_t written = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(CharDir(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        written += it->is_regular_file();
    EXPECT_LT(written, static_cast<size_t>(kMails) + 1) << "the switches waited for every write";
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList().size(), static_cast<size_t>(kMails));
    EXPECT_EQ(MailCacheManager::LoadMails(Ids{kMails}, 1).size(), 1u);

    // Everything reaches the disk in the background.
    MailCacheManager::Flush();
    Restart();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList().size(), static_cast<size_t>(kMails));
    EXPECT_TRUE(fetched.empty());
}

}  // namespace

namespace {

std::vector<fs::path> TemporaryFiles(const fs::path& root) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && Engine::IsAtomicTempName(it->path().filename().string()))
            found.push_back(it->path());
    return found;
}

// Lines in the child's acknowledgement file (each one a flushed batch).
size_t AckLines(const fs::path& acks) {
    const std::string text = QvnTest::ReadFile(acks);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A writer killed 30 times, each kill at another point of a batch's write (spread over the
// time one batch takes): the next open finds no temporary file of it, and every record the
// killed process had on disk (acknowledged by a flush) reads back.
TEST_F(MailCache, AKilledWriterLeavesNoTemporaryFileAfterTheNextOpen) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    MailCacheManager::DeInit();
    constexpr int kKills = 30;
    size_t cutShort = 0;
    int64_t acknowledged = 0;
    std::optional<std::chrono::steady_clock::duration> batch;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        const fs::path acks = scope.Root() / ("acks-" + std::to_string(round));
        ::setenv("ZEL_MAIL_CACHE_CHILD", Engine::Application::PersistentDataPath().c_str(), 1);
        ::setenv("ZEL_MAIL_CACHE_ACKS", acks.c_str(), 1);
        ::setenv("ZEL_MAIL_CACHE_FIRST", std::to_string(acknowledged + 1).c_str(), 1);
        QvnTest::ChildProcess child;
        ASSERT_TRUE(child.Start({exe, "--gtest_filter=MailCacheChild.DISABLED_WriteUntilKilled",
                                 "--gtest_also_run_disabled_tests"},
                                scope.Root() / "child.out", scope.Root() / "child.err"));
        ::unsetenv("ZEL_MAIL_CACHE_CHILD");
        // The first run's two acknowledged batches give the time one batch takes; each kill
        // comes a different fraction of a batch after the first acknowledgement.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto waitFor = [&](size_t lines) {
            while (AckLines(acks) < lines && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            return std::chrono::steady_clock::now();
        };
        const auto acked = waitFor(1);
        ASSERT_GE(AckLines(acks), 1u) << QvnTest::ReadFile(scope.Root() / "child.err");
        if (!batch) {
            batch = waitFor(2) - acked;
            ASSERT_GE(AckLines(acks), 2u) << QvnTest::ReadFile(scope.Root() / "child.err");
        }
        std::this_thread::sleep_until(acked + *batch * ((round * 7) % kKills) / kKills);
        ::kill(child.Pid(), SIGKILL);
        ASSERT_EQ(child.Wait(std::chrono::seconds(30)), -SIGKILL);
        std::istringstream lines(QvnTest::ReadFile(acks));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) acknowledged = std::max<int64_t>(acknowledged, std::stoll(line));
        cutShort += !TemporaryFiles(CharDir()).empty();

        MailCacheManager::Init();
        MailCacheManager::ResetMemoryForTests();
        EXPECT_TRUE(TemporaryFiles(scope.Data() / "zel" / "mail").empty());
        Ids all = MailCacheManager::LoadAllBoxMailIDList();
        std::sort(all.begin(), all.end());
        for (int64_t id = 1; id <= acknowledged; ++id)
            ASSERT_TRUE(std::binary_search(all.begin(), all.end(), id)) << "acknowledged mail " << id;
        Ids ids(static_cast<size_t>(acknowledged));
        for (int64_t i = 0; i < acknowledged; ++i) ids[static_cast<size_t>(i)] = i + 1;
        EXPECT_EQ(MailCacheManager::LoadMails(ids, 1).size(), static_cast<size_t>(acknowledged));
        EXPECT_TRUE(fetched.empty());
        MailCacheManager::DeInit();
    }
    EXPECT_GT(cutShort, 0u) << "no kill came inside a write";
    MailCacheManager::Init();
}

// The process the kill test starts: batches of mails, each acknowledged once flushed.
TEST(MailCacheChild, DISABLED_WriteUntilKilled) {
    const char* data = std::getenv("ZEL_MAIL_CACHE_CHILD");
    if (!data) GTEST_SKIP() << "run by the kill test only";
    Engine::ApplicationSettings app;
    app.persistentDataPath = data;
    app.temporaryCachePath = std::string(data) + "/../temp";
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    SetCharacter("c1");
    MailCacheManager::Init();
    MailCacheManager::UpdateBoxMailIDList();
    const std::string body(8000, 'k');
    for (int64_t id = std::atoll(std::getenv("ZEL_MAIL_CACHE_FIRST"));; id += 10) {
        for (int64_t i = id; i < id + 10; ++i) {
            auto mail = Mail(i, 1, static_cast<double>(i));
            mail.Body = body;
            MailCacheManager::SaveMail(mail);
        }
        MailCacheManager::SaveBoxMailIDList();
        MailCacheManager::Flush();
        std::ofstream(std::getenv("ZEL_MAIL_CACHE_ACKS"), std::ios::app) << (id + 9) << "\n" << std::flush;
    }
}

}  // namespace

namespace {

// The earlier file format, written here independently: AES-128-CBC, PKCS#7, a zero IV.
std::string EarlierFormat(const std::string& plain, const std::string& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char iv[16] = {};
    EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       iv);
    std::string out(plain.size() + 32, '\0');
    int written = 0, last = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(written + last));
    return out;
}

TEST_F(MailCache, ACacheOfTheEarlierFormatIsReadOnceAndRewritten) {
    const std::string key = "Mail0Cache1Key23";
    auto settings = Zel::SdkSettings::Current();
    settings.mailCacheAesKey = key;
    ASSERT_FALSE(Zel::SdkSettings::Set(settings).has_value());
    MailCacheManager::DeInit();
    // The earlier install's files: a table of two mails in box 1, and their records.
    MailCacheManager::BoxTable table{{1, {{7, 70, 1}, {8, 80, 0}}}};
    fs::create_directories(CharDir() / "box_1");
    const auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    write(CharDir() / "box_mail_id_list", EarlierFormat(Zel::MailRecordCodec::Encode(table), key));
    for (int64_t id : {7, 8})
        write(CharDir() / "box_1" / ("mail_" + std::to_string(id)),
              EarlierFormat(Zel::MailRecordCodec::Encode(
                                Mail(id, 1, static_cast<double>(id * 10), 0, "old " + std::to_string(id))),
                            key));
    const std::string earlierTable = ReadAll(CharDir() / "box_mail_id_list");

    Restart();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{7, 8}));
    auto mails = MailCacheManager::LoadMails(Ids{7, 8}, 1);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Base->Head.Subject, "old 7");
    EXPECT_EQ(mails[1].Base->Flags, 0);
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(MailCacheManager::CryptoFailedCount(), 0);
    MailCacheManager::Flush();
    EXPECT_NE(ReadAll(CharDir() / "box_mail_id_list"), earlierTable) << "rewritten in the current format";

    // Without the earlier key nothing is lost: every file is in the current format now.
    settings.mailCacheAesKey.clear();
    ASSERT_FALSE(Zel::SdkSettings::Set(settings).has_value());
    Restart();
    EXPECT_EQ(MailCacheManager::LoadAllBoxMailIDList(), (Ids{7, 8}));
    mails = MailCacheManager::LoadMails(Ids{7, 8}, 1);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].Base->Head.Subject, "old 8");
    EXPECT_TRUE(fetched.empty());
}

}  // namespace

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Building a path makes its folders at once (the writer only writes the file), the data
// folder is asked of the platform once, and every file the writer leaves is the user's own.
TEST_F(MailCache, PathsMakeTheirFoldersAndFilesAreOwnerOnly) {
    MailCacheManager::HoldWriterForTests(true);
    const std::string mailPath = MailCacheManager::GetMailCachingDataPath("mail_9", 3);
    EXPECT_EQ(mailPath, (CharDir() / "box_3" / "mail_9").string());
    EXPECT_TRUE(fs::is_directory(CharDir() / "box_3")) << "made where the path was built";
    SetCharacter("c5");
    EXPECT_FALSE(MailCacheManager::GetCachingDataPath("mail_id_list", true).empty());
    EXPECT_TRUE(fs::is_directory(CharDir("c5")));
    SetCharacter("c1");

    // A data folder moved after the first use is not asked again, not even by Init.
    Engine::ApplicationSettings moved = Engine::Application::Current();
    const Engine::ApplicationSettings saved = moved;
    moved.persistentDataPath = (scope.Root() / "moved").string();
    ASSERT_FALSE(Engine::Application::Apply(moved).has_value());
    MailCacheManager::Init();
    EXPECT_EQ(MailCacheManager::CachingDataPath(), (scope.Data() / "zel" / "mail").string());
    ASSERT_FALSE(Engine::Application::Apply(saved).has_value());

    MailCacheManager::SaveMail(Mail(9, 3, 10));
    MailCacheManager::SaveBoxMailIDList();
    MailCacheManager::SaveMailIDList(Ids{9});
    MailCacheManager::HoldWriterForTests(false);
    MailCacheManager::Flush();
    for (const fs::path& file :
         {CharDir() / "box_3" / "mail_9", CharDir() / "box_mail_id_list", CharDir() / "mail_id_list"}) {
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(ModeOf(file), 0600u) << file;
    }
}

}  // namespace
