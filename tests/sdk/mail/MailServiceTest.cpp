// The mail service and its facade against the local back end's mail server over HTTPS: the
// first synchronisation, the operations with the cache kept in step, batching, polling, the
// mail events and the chat login's rooms.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/backend/BackendFixture.hpp"
#include "engine/Log.hpp"
#include "engine/Timer.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/services/mail/MailAnswers.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"
#include "sdk/services/mail/SDKMail.hpp"
#include "tests/sdk/chat/ChatTestSupport.hpp"
#include "tests/sdk/services/ServiceCase.hpp"

namespace {

using Json = nlohmann::json;
using Zel::MailCacheManager;
using Zel::MailData;
using Zel::SDKMail;
using Zel::SDKMailImplement;
using Zel::V3SDKManager;
using Ids = std::vector<int64_t>;

SDKMailImplement& Impl() { return SDKMailImplement::SharedManager(); }

// Each new mail is a second newer than the one before (the cache sorts by creation time).
Json Mail(int box, const std::string& subject, int flags = 0) {
    static int64_t created = 1700000000000;
    created += 1000;
    return {{"box_id", box},
            {"create_time", created},
            {"subject", subject},
            {"brief", "brief of " + subject},
            {"flags", flags},
            {"body", "body of " + subject},
            {"attr", "attr-" + subject},
            {"extdata", "ext-" + subject}};
}

Ids IdsOf(const std::optional<std::vector<MailData>>& mails) {
    Ids out;
    if (mails)
        for (const auto& m : *mails) out.push_back(m.MailId());
    return out;
}

Ids IdListOf(const std::optional<Zel::ObjectMap>& data) {
    Ids out;
    if (!data) return out;
    auto it = data->find("id_list");
    if (it == data->end() || !it->second.GetList()) return out;
    for (const auto& v : *it->second.GetList()) out.push_back(*v.Get<int64_t>());
    return out;
}

std::shared_ptr<Zel::Chat::Payload> MailPayload(const Ids& fresh, const Ids& lost,
                                                std::vector<std::pair<int64_t, int32_t>> status = {},
                                                std::string room = "") {
    auto value = std::make_shared<Zel::Chat::MailAnnouncePayloadValue>();
    value->new_mails.emplace();
    for (int64_t id : fresh) value->new_mails->push_back({id, 0});
    value->lost_mails.emplace();
    for (int64_t id : lost) value->lost_mails->push_back({id, 0});
    value->status_change_mails.emplace();
    for (auto [id, flags] : status) value->status_change_mails->push_back({id, flags});
    if (!room.empty()) value->present_mail_group_jid = room;
    auto payload = std::make_shared<Zel::Chat::Payload>();
    payload->payloadTypeInEnum = Zel::Chat::PayloadType::MailType;
    payload->mailAnnouncePayloadValue = value;
    return payload;
}

struct Answer {
    bool success = false;
    std::string message;
    std::optional<Zel::ObjectMap> data;
};

class MailService : public ZelTest::ServiceCase {
protected:
    void SetUp() override {
        SDKMailImplement::ResetForTests();
        ServiceCase::SetUp();
        if (IsSkipped()) return;
        Zel::Chat::GlobalValues::externalChatHandler = chat;
        // The cache's tables and records in memory belong to the last case's folder.
        MailCacheManager::ResetMemoryForTests();
    }
    void TearDown() override {
        if (Impl().IsInit()) Impl().DeInit();
        SDKMailImplement::ResetForTests();
        MailCacheManager::DeInit();
        Zel::Chat::GlobalValues::externalChatHandler = nullptr;
        ServiceCase::TearDown();
    }

    Ids Seed(const std::vector<Json>& mails, const std::string& character = "") {
        const Json answer = backend
                                .Admin("POST", "/admin/mail",
                                       {{"game", "demo"},
                                        {"character_id", character.empty() ? characterId : character},
                                        {"mails", Json(mails)}})
                                .Json();
        return answer["nmids"].get<Ids>();
    }
    Json ServerMails(const std::string& character = "") {
        return backend
            .Admin("GET", "/admin/mail?character_id=" + (character.empty() ? characterId : character))
            .Json()["mails"];
    }
    Json Requests(const std::string& route) { return backend.RequestLog("/zel/mailserver" + route); }
    void Admin(const std::string& path, const Json& body) {
        ASSERT_EQ(backend.Admin("POST", path, body).status, 200);
    }

    // Starts the service through the facade and waits for the end of the first synchronisation.
    void StartMail(bool waitSync = true) {
        SDKMail::Init(
            "client-1",
            [this](bool ok, const std::string& m, const auto& d) {
                info = Answer{ok, m, d};
            },
            std::nullopt, false,
            [this](bool ok, const std::string&, const auto& mails) {
                newMail.push_back({ok, IdsOf(mails)});
            },
            [this] { ++syncs; },
            [this](bool ok, int code, const std::string&, const auto& ids) {
                deleted.push_back({ok && code == 2000, ids.value_or(Ids())});
            });
        if (waitSync) {
            ASSERT_TRUE(Until([&] { return syncs >= 1; })) << "no end of synchronisation";
        }
    }

    Answer Run(const std::function<void(SDKMail::SDKMailCallBack)>& call) {
        std::optional<Answer> got;
        call([&](bool ok, const std::string& m, const std::optional<Zel::ObjectMap>& d) {
            got = Answer{ok, m, d};
        });
        EXPECT_TRUE(Until([&] { return got.has_value(); })) << "no answer";
        return got.value_or(Answer{false, "no answer", std::nullopt});
    }

    // Flags of the cached mail, -1 when it is not cached.
    int32_t CachedFlags(int64_t id) {
        const int32_t box = MailCacheManager::GetBoxID(id);
        if (box == MailCacheManager::BoxIdNotFound) return -1;
        auto mails = MailCacheManager::LoadMailsPublic({id}, box);
        return mails.empty() ? -1 : mails[0].Base->Flags;
    }

    std::shared_ptr<ZelChatTest::RecordingHandler> chat = std::make_shared<ZelChatTest::RecordingHandler>();
    std::optional<Answer> info;
    int syncs = 0;
    std::vector<std::pair<bool, Ids>> newMail, deleted;
};

TEST_F(MailService, FirstSyncFetchesNewDropsLostAndRefreshesFlagsThenReportsOnce) {
    const Ids ids = Seed({Mail(0, "a"), Mail(0, "b"), Mail(1, "c", 2)});
    StartMail();
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->success) << info->message;
    EXPECT_EQ(info->data->find("service")->second.ToText(), "mail");
    EXPECT_EQ(Impl().ClientID, "client-1");
    for (int64_t id : ids) EXPECT_NE(MailCacheManager::GetBoxID(id), MailCacheManager::BoxIdNotFound) << id;
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[2]), 1);
    const auto first = Requests("/mail/brief");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(Param(first[0], "nmids"),
              std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[2]));
    EXPECT_EQ(Param(first[0], "client_id"), "demo:1.0");
    Impl().DeInit();
    MailCacheManager::Flush();

    // On the server, mail c goes away unannounced, a new mail d arrives and a's flags change.
    Admin("/admin/mail/lost", {{"game", "demo"},
                               {"character_id", characterId},
                               {"nmids", Json::array({ids[2]})},
                               {"queue", false}});
    const Ids later = Seed({Mail(0, "d")});
    syncs = 0;
    StartMail();
    Settle();
    EXPECT_EQ(syncs, 1) << "told once, after both the brief fetch and the flag sync";
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], std::pair(true, Ids{ids[2]}));
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[2]), MailCacheManager::BoxIdNotFound);
    EXPECT_NE(MailCacheManager::GetBoxID(later[0]), MailCacheManager::BoxIdNotFound);
    const auto briefs = Requests("/mail/brief");
    ASSERT_EQ(briefs.size(), 2u);
    EXPECT_EQ(Param(briefs[1], "nmids"), std::to_string(later[0])) << "only the mail the cache lacks";
    EXPECT_FALSE(Requests("/mail/status").empty()) << "the cached mails' flags are refreshed";

    std::optional<std::tuple<bool, int, std::vector<Zel::BoxInfo>>> boxes;
    SDKMail::GetBoxInfo([&](bool ok, int code, const std::string&, const auto& list) {
        boxes.emplace(ok, code, list.value_or(std::vector<Zel::BoxInfo>()));
    });
    ASSERT_TRUE(boxes.has_value());
    EXPECT_TRUE(std::get<0>(*boxes));
    ASSERT_EQ(std::get<2>(*boxes).size(), 1u);
    EXPECT_EQ(std::get<2>(*boxes)[0].TotalNum, 3);
    EXPECT_EQ(std::get<2>(*boxes)[0].UnReadNum, 3);
}

TEST_F(MailService, RefusalsBeforeSyncAndAFailingIdListEndsTheSyncAfterThreeAttempts) {
    std::optional<std::string> refusal;
    SDKMail::GetBoxInfo([&](bool, int, const std::string& m, const auto&) { refusal = m; });
    EXPECT_EQ(refusal, "`SDKMail.GetBoxInfo` call method while must init first");
    std::optional<std::pair<bool, std::string>> list;
    SDKMail::GetMailListNew(0, 10, 0,
                            [&](bool ok, const std::string& m, const auto&) { list.emplace(ok, m); });
    EXPECT_EQ(list, std::pair(false, std::string("GetMailListNew Failed,Get Brief Not Complete.")));

    Seed({Mail(0, "a")});
    backend.AddKnob({{"path", "/zel/mailserver/mail/nmid"}, {"count", 3}, {"status", 500}});
    StartMail();
    EXPECT_EQ(Requests("/mail/nmid").size(), 3u);
    EXPECT_TRUE(Requests("/mail/brief").empty()) << "the sync ends without data";
    EXPECT_TRUE(Impl().IsGetBriefComplete() && Impl().IsSyncMailStatusComplete());
    Settle();
    EXPECT_EQ(syncs, 1);
}

// Each failure is logged as what it is: a refused id list, an id list answer that cannot be
// read, and a status request that failed on the way (which logs nothing of its own).
TEST_F(MailService, FailedAnswersAreLoggedAsWhatTheyAre) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    struct Quiet {
        ~Quiet() { Zel::Utils::LogUtil::SetInternalLogEnable(false); }
    } quiet;
    Engine::LogCapture console;
    const auto lines = [&](std::string_view fragment) {
        size_t n = 0;
        for (const auto& entry : console.Entries()) n += entry.message.find(fragment) != std::string::npos;
        return n;
    };
    const Ids ids = Seed({Mail(0, "a")});

    // Three refused requests whose bodies are no JSON: failed requests, no answer to read.
    backend.AddKnob(
        {{"path", "/zel/mailserver/mail/nmid"}, {"count", 3}, {"status", 500}, {"malformed", true}});
    StartMail();
    EXPECT_EQ(lines("Failed get mail id list,id list is null or empty。count="), 3u);
    EXPECT_EQ(lines("Exception get mail id list"), 0u) << "a failed request is no unreadable answer";
    Impl().DeInit();

    console.Clear();
    backend.AddKnob({{"path", "/zel/mailserver/mail/nmid"}, {"count", 1}, {"malformed", true}});
    syncs = 0;
    StartMail();
    EXPECT_EQ(lines("Exception get mail id list。message: "), 1u);
    EXPECT_EQ(lines("Failed get mail id list,id list is null or empty。count=1"), 1u);
    ASSERT_TRUE(Until([&] { return MailCacheManager::GetBoxID(ids[0]) == 0; })) << "the retry synchronises";
    Impl().DeInit();

    // The cached unread mail needs its flags: the status request fails on the way.
    console.Clear();
    backend.AddKnob({{"path", "/zel/mailserver/mail/status"}, {"count", 1}, {"status", 500}});
    syncs = 0;
    StartMail();
    EXPECT_EQ(Requests("/mail/status").size(), 1u);
    EXPECT_TRUE(Impl().IsSyncMailStatusComplete());
    EXPECT_EQ(lines("SyncMailStatus Failed"), 0u);
    Impl().DeInit();

    // A brief answer that came and cannot be read is retried as an exception, to the end.
    console.Clear();
    Seed({Mail(0, "b")});
    backend.AddKnob({{"path", "/zel/mailserver/mail/brief"}, {"count", 3}, {"malformed", true}});
    syncs = 0;
    StartMail();
    EXPECT_EQ(lines("Exception get mail brief,message: "), 2u);
    EXPECT_EQ(lines("Mail brief get exception exceeding limit.mailsCount=1 count=3"), 1u);
    EXPECT_EQ(lines("Failed get mail brief"), 0u);
}

TEST_F(MailService, BriefBatchesRetryThreeTimesAndTheFirstSyncEndsEvenWhenTheyFail) {
    const Ids ids = Seed({Mail(0, "a")});
    backend.AddKnob({{"path", "/zel/mailserver/mail/brief"}, {"count", 3}, {"malformed", true}});
    StartMail();
    EXPECT_EQ(Requests("/mail/brief").size(), 3u);
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[0]), MailCacheManager::BoxIdNotFound);
    Impl().DeInit();

    // Two bad answers, then a good one: the third attempt fills the cache.
    backend.AddKnob({{"path", "/zel/mailserver/mail/brief"}, {"count", 2}, {"status", 500}});
    syncs = 0;
    StartMail();
    EXPECT_EQ(Requests("/mail/brief").size(), 6u);
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[0]), 0);
    Settle(0.2);
    EXPECT_EQ(syncs, 1);
}

TEST_F(MailService, OperationsChangeTheCacheOnlyAfterTheServerConfirms) {
    const Ids ids = Seed({Mail(0, "a"), Mail(0, "b"), Mail(0, "c"), Mail(2, "d")});
    StartMail();

    // Read: the server and the cache both mark it; a refused read changes nothing.
    Answer read = Run([&](auto cb) { SDKMail::ReadMail(std::to_string(ids[0]), cb, true, std::nullopt); });
    EXPECT_TRUE(read.success) << read.message;
    EXPECT_EQ(CachedFlags(ids[0]) & 1, 1);
    EXPECT_EQ(ServerMails()[0]["base"]["flags"], 1);
    backend.AddKnob({{"path", "/zel/mailserver/mail/read"}, {"error_code", 9}, {"error_msg", "busy"}});
    read = Run([&](auto cb) { SDKMail::ReadMail(std::to_string(ids[1]), cb, true, std::nullopt); });
    EXPECT_FALSE(read.success);
    EXPECT_EQ(CachedFlags(ids[1]) & 1, 0);
    const auto logged = Requests("/mail/read");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["method"], "PUT");
    EXPECT_EQ(Param(logged[0], "mark_read"), "true");

    // Move: the caller's extra parameter rides along, an own key wins over it.
    Zel::ObjectMap extra;
    extra.InsertOrAssign("box_id", Zel::Object("999"));
    extra.InsertOrAssign("note", Zel::Object("kept"));
    Answer moved = Run([&](auto cb) { SDKMail::MoveMail(std::to_string(ids[2]), "5", cb, extra, 3600); });
    EXPECT_TRUE(moved.success) << moved.message;
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[2]), 5);
    const auto move = Requests("/mail/move").at(0);
    EXPECT_EQ(Param(move, "box_id"), "5");
    EXPECT_EQ(Param(move, "note"), "kept");
    EXPECT_EQ(Param(move, "reset_expire_after_seconds"), "3600");
    EXPECT_EQ(ServerMails()[2]["base"]["box_id"], 5);
    Answer minusOne = Run([&](auto cb) { SDKMail::MoveMail("  -1 ", "5", cb, std::nullopt, 0); });
    EXPECT_EQ(minusOne.message, "mailIDList is -1,do not send request to server.");
    EXPECT_EQ(Requests("/mail/move").size(), 1u);

    // Content: fetched once, a second ask while the first runs is refused, then served cached.
    std::vector<std::pair<bool, std::string>> contents;
    auto keep = [&](bool ok, const std::string& m, const std::optional<MailData>& mail) {
        contents.emplace_back(ok, ok ? mail->Body.value_or("") : m);
    };
    SDKMail::GetMailContent(ids[3], keep);
    SDKMail::GetMailContent(ids[3], keep);
    ASSERT_TRUE(Until([&] { return contents.size() == 2; }));
    EXPECT_EQ(contents[0],
              std::pair(false, std::string("Get mail content is failed.last http request not finish.")));
    EXPECT_EQ(contents[1], std::pair(true, std::string("body of d")));
    SDKMail::GetMailContent(ids[3], keep);
    ASSERT_EQ(contents.size(), 3u) << "a fetched body is answered at once";
    EXPECT_EQ(contents[2], std::pair(true, std::string("body of d")));
    EXPECT_EQ(Requests("/mail/content").size(), 1u);
    SDKMail::GetMailContent(123456789, keep);
    EXPECT_EQ(contents.back().second,
              "Get mail content is failed.mail local data not found,mailid: 123456789");

    // Share and unshare: the shared bit on both sides; 51 ids never leave the device.
    std::optional<std::tuple<bool, int, Ids>> shared;
    auto onShare = [&](bool ok, int code, const std::string&, const auto& d) {
        shared.emplace(ok, code, d.value_or(Ids()));
    };
    SDKMail::ShareMails(Ids{ids[0]}, onShare);
    ASSERT_TRUE(Until([&] { return shared.has_value(); }));
    EXPECT_EQ(*shared, std::make_tuple(true, 2000, Ids{ids[0]}));
    EXPECT_EQ(CachedFlags(ids[0]) & 4, 4);
    std::optional<std::vector<MailData>> sharedMails;
    SDKMail::GetShareMails(Ids{ids[0], ids[1]}, [&](bool, int, const std::string&, const auto& d) {
        sharedMails = d.value_or(std::vector<MailData>());
    });
    ASSERT_TRUE(Until([&] { return sharedMails.has_value(); }));
    EXPECT_EQ(IdsOf(sharedMails), Ids{ids[0]}) << "only shared mail is handed out";
    shared.reset();
    SDKMail::UnShareMails(Ids{ids[0]}, onShare);
    ASSERT_TRUE(Until([&] { return shared.has_value(); }));
    EXPECT_EQ(CachedFlags(ids[0]) & 4, 0);
    shared.reset();
    SDKMail::ShareMails(Ids(51, ids[0]), onShare);
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(std::get<1>(*shared), 2005);
    EXPECT_EQ(Requests("/mail/share").size(), 3u);

    // Emptying a box keeps what the server keeps: unread mail stays on both sides.
    Answer emptied = Run([&](auto cb) { SDKMail::DeleteBoxMail("0", false, cb, std::nullopt); });
    EXPECT_TRUE(emptied.success) << emptied.message;
    EXPECT_EQ(IdListOf(emptied.data), (Ids{ids[0], ids[1]}));
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[0]), MailCacheManager::BoxIdNotFound);
    EXPECT_EQ(Param(Requests("/mail/box").at(0), "reserve_unread_or_attachment_unfetched"), "False");
    EXPECT_EQ(MailCacheManager::GetBoxID(ids[3]), 2) << "other boxes are left alone";
}

TEST_F(MailService, BatchesGoOneAfterAnotherAndStopAtTheFirstFailure) {
    std::vector<Json> mails;
    for (int i = 0; i < 250; ++i) mails.push_back(Mail(0, "m" + std::to_string(i)));
    const Ids ids = Seed(mails);
    StartMail();
    const auto briefs = Requests("/mail/brief");
    ASSERT_EQ(briefs.size(), 3u) << "250 briefs in batches of 100";
    EXPECT_EQ(Param(briefs[2], "nmids").size(),
              Zel::MailAnswers::JoinIds(Ids(ids.begin() + 200, ids.end())).size());

    // Pages come from the cache; a page size out of range uses the batch size.
    for (const auto& [asked, got] : std::vector<std::pair<int, size_t>>{{0, 100}, {500, 100}, {20, 20}}) {
        std::optional<size_t> count;
        SDKMail::GetMailListNew(0, asked, 0, [&](bool ok, const std::string&, const auto& page) {
            count = ok && page ? page->size() : 0;
        });
        EXPECT_EQ(count, got) << "page size " << asked;
    }

    // Reading: the second batch names a mail the server does not know, so it is refused.
    Ids toRead(ids.begin(), ids.begin() + 150);
    toRead[120] = 987654321;
    Answer read = Run([&](auto cb) { SDKMail::ReadMails(toRead, cb, std::nullopt, false); });
    EXPECT_FALSE(read.success);
    EXPECT_EQ(IdListOf(read.data), Ids(ids.begin(), ids.begin() + 100)) << "the first batch only";
    EXPECT_EQ(CachedFlags(ids[0]) & 1, 1) << "the confirmed batch stays read";
    EXPECT_EQ(CachedFlags(ids[100]) & 1, 0);
    EXPECT_EQ(Requests("/mail/read/mark").size(), 2u);

    // Deleting 250 in three requests, their id lists joined.
    Answer removed = Run([&](auto cb) { SDKMail::DeleteMails("g1", ids, std::nullopt, cb, false); });
    EXPECT_TRUE(removed.success) << removed.message;
    EXPECT_EQ(IdListOf(removed.data), ids);
    const auto deletes = Requests("/mail");
    ASSERT_EQ(deletes.size(), 3u);
    for (const auto& d : deletes) {
        EXPECT_EQ(d["method"], "DELETE");
        EXPECT_EQ(Param(d, "gid_list"), "g1");
        EXPECT_EQ(Param(d, "del_relation"), "false");
    }
    EXPECT_EQ(ServerMails().size(), 0u);
    EXPECT_TRUE(MailCacheManager::LoadAllBoxMailIDList().empty());

    // A nmid text list keeps what parses; an empty one is refused without a request.
    const Ids more = Seed({Mail(0, "x"), Mail(0, "y")});
    Answer picked = Run([&](auto cb) {
        SDKMail::DeleteMail("", std::to_string(more[0]) + ",x," + std::to_string(more[1]), cb, false,
                            std::nullopt);
    });
    EXPECT_EQ(Param(Requests("/mail").back(), "nmid_list"), Zel::MailAnswers::JoinIds(more));
    Answer none = Run([&](auto cb) { SDKMail::DeleteMail("", std::nullopt, cb, false, std::nullopt); });
    EXPECT_EQ(none.message, "Mail ids empty.mailsCount = 0");
    Answer readText = Run([&](auto cb) { SDKMail::ReadMails(std::string("12,x"), cb, std::nullopt); });
    EXPECT_EQ(Param(Requests("/mail/read/mark").back(), "nmid_list"), "12,0");
    Answer readNone =
        Run([&](auto cb) { SDKMail::ReadMails(std::optional<std::string>(), cb, std::nullopt); });
    EXPECT_EQ(readNone.message, "Mail ids empty.");
}

TEST_F(MailService, PollingAnnouncesNewAndCopiedMailDropsLostAndFollowsThePullLimit) {
    const Ids ids = Seed({Mail(0, "a"), Mail(0, "b")});
    // The poll timer runs on the engine clock, armed somewhere inside StartMail.
    const int64_t beforeStart = Engine::Timer::NowMs();
    StartMail();
    const int64_t afterStart = Engine::Timer::NowMs();
    Admin("/admin/mail/group", {{"game", "demo"}, {"group_id", "77"}, {"mail", Mail(0, "group")}});
    Answer copied = Run([&](auto cb) { SDKMail::CopyMail("demo", "1", "77", cb, std::nullopt); });
    EXPECT_TRUE(copied.success) << copied.message;
    const Ids fresh = Seed({Mail(0, "c"), Mail(0, "d")});
    Admin("/admin/mail/lost",
          {{"game", "demo"}, {"character_id", characterId}, {"nmids", Json::array({ids[0]})}});
    Admin("/admin/mail/settings", {{"game", "demo"}, {"pull_limit", 1}});

    ZelTest::StepClockTo(loop, beforeStart + 29000);
    Settle(0.2);
    EXPECT_TRUE(Requests("/mail/polling").empty()) << "the first poll comes 30 s after the start";
    ZelTest::StepClockTo(loop, afterStart + 30001);
    ASSERT_TRUE(Until([&] { return !newMail.empty() && !deleted.empty(); }));
    const auto polls = Requests("/mail/polling");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(Param(polls[0], "latest_nmid"), std::to_string(ids[1]));
    // The copied mail first, then the new ones, in one fetch (the limit came with the answer).
    const auto copiedList = copied.data->find("copied_nmids")->second.GetList();
    ASSERT_TRUE(copiedList && copiedList->size() == 1);
    const Ids expected = {*(*copiedList)[0].Get<int64_t>(), fresh[0], fresh[1]};
    auto briefs = Requests("/mail/brief");
    ASSERT_EQ(briefs.size(), 2u);
    EXPECT_EQ(Param(briefs[1], "nmids"), Zel::MailAnswers::JoinIds(expected));
    ASSERT_EQ(newMail.size(), 1u);
    EXPECT_EQ(newMail[0], std::pair(true, expected));
    EXPECT_EQ(deleted.back(), std::pair(true, Ids{ids[0]}));
    EXPECT_EQ(Impl().MailBriefPullLimit, 1);
    // Later fetches follow the limit: one id per request.
    const Ids next = Seed({Mail(0, "e"), Mail(0, "f")});
    V3SDKManager::Instance().FireEvent(Zel::V3EventType::RefreshMail, {MailPayload(next, {})});
    ASSERT_TRUE(Until([&] { return newMail.size() == 2; }));
    EXPECT_EQ(newMail[1], std::pair(true, next));
    briefs = Requests("/mail/brief");
    ASSERT_EQ(briefs.size(), 4u);
    EXPECT_EQ(Param(briefs[3], "nmids"), std::to_string(next[1]));

    // The engine pauses: nothing polls; it resumes: the next poll is 30 s later.
    loop.SetPaused(true);
    ZelTest::StepClockTo(loop, Engine::Timer::NowMs() + 60000);
    Settle(0.2);
    EXPECT_EQ(Requests("/mail/polling").size(), 1u);
    const int64_t resumed = Engine::Timer::NowMs();
    loop.SetPaused(false);
    ZelTest::StepClockTo(loop, resumed + 29000);
    Settle(0.2);
    EXPECT_EQ(Requests("/mail/polling").size(), 1u);
    ZelTest::StepClockTo(loop, resumed + 30001);
    ASSERT_TRUE(Until([&] { return Requests("/mail/polling").size() == 2; }));

    // The engine quits: the quit handler stops the polling .
    loop.Quit();
    loop.Run(1);
    ZelTest::StepClockTo(loop, Engine::Timer::NowMs() + 90000);
    // The loop has ended: a poll would still reach the service on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Requests("/mail/polling").size(), 2u);
}

TEST_F(MailService, MailEventsAndChatLogins) {
    // The briefs answer late, so a new-mail notice arrives before the synchronisation ends.
    const Ids ids = Seed({Mail(0, "a")});
    backend.AddKnob({{"path", "/zel/mailserver/mail/brief"}, {"delay_ms", 1000}});
    StartMail(false);
    ASSERT_TRUE(Until([&] { return !Requests("/mail/nmid").empty(); }));
    const Ids fresh = Seed({Mail(0, "b")});
    auto& sdk = V3SDKManager::Instance();
    sdk.FireEvent(Zel::V3EventType::RefreshMail, {MailPayload({fresh[0], ids[0]}, {})});
    EXPECT_EQ(syncs, 0);
    ASSERT_TRUE(Until([&] { return syncs == 1; }));
    ASSERT_TRUE(Until([&] { return !newMail.empty(); }));
    EXPECT_EQ(newMail[0], std::pair(true, Ids{fresh[0]})) << "the first sync's mail is not fetched again";

    // A status notice updates the flags, drops lost mail and reports the end of sync again.
    sdk.FireEvent(Zel::V3EventType::MailStatusChange, {MailPayload({}, {fresh[0]}, {{ids[0], 3}})});
    EXPECT_EQ(CachedFlags(ids[0]), 3);
    EXPECT_EQ(MailCacheManager::GetBoxID(fresh[0]), MailCacheManager::BoxIdNotFound);
    ASSERT_TRUE(Until([&] { return syncs == 2; }));
    sdk.FireEvent(Zel::V3EventType::RefreshMail, {std::any(42)});  // not a payload: only logged

    // A group's new mail asks the server to copy it.
    sdk.FireEvent(Zel::V3EventType::NewMailToGroup, {std::vector<int64_t>{77, 2}});
    ASSERT_TRUE(Until([&] { return !Requests("/mail/copy").empty(); }));
    const auto copy = Requests("/mail/copy")[0];
    EXPECT_EQ(Param(copy, "from_game_id"), "demo");
    EXPECT_EQ(Param(copy, "from_actual_id"), "77");
    EXPECT_EQ(Param(copy, "from_actual_type"), "2");
    EXPECT_EQ(Param(copy, "from_timestamp"), "0");

    // Chat login: the rooms are asked for and entered in order, and a poll goes out at once.
    // (No chat transport is up: the XMPP path answers each room to the game's chat handler.)
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
    Zel::Chat::ChatImplement::Install(nullptr);
    Admin("/admin/mail/rooms",
          {{"game", "demo"}, {"character_id", characterId}, {"rooms", Json::array({"room-1", "room-2"})}});
    sdk.FireEvent(std::string(Zel::Chat::InternalChatHandler::ChatHandlerOnLogin), {true, std::string()});
    ASSERT_TRUE(Until([&] { return chat->Count("OnEnterMucRoom") == 2; }));
    EXPECT_EQ(chat->Named("OnEnterMucRoom")[0].args[0], "room-1");
    EXPECT_EQ(chat->Named("OnEnterMucRoom")[1].args[0], "room-2");
    EXPECT_EQ(Requests("/mail/polling").size(), 1u);
    sdk.FireEvent(Zel::V3EventType::GroupMemberAdd, {MailPayload({}, {}, {}, "room-3")});
    ASSERT_EQ(chat->Count("OnEnterMucRoom"), 3u);
    EXPECT_EQ(Impl().GroupList()->List, (std::vector<std::string>{"room-1", "room-2", "room-3"}));

    // After DeInit the events reach the service no more.
    Impl().DeInit();
    sdk.FireEvent(Zel::V3EventType::RefreshMail, {MailPayload({999}, {})});
    Settle();
    EXPECT_EQ(newMail.size(), 1u);
}

TEST_F(MailService, ClosedServiceRefusesAndTheRecordFormSendsToAnotherCharacter) {
    const std::string other = SignInCharacter("mail:2");
    ASSERT_FALSE(other.empty());
    characterId = SignInCharacter("mail:1b");
    Zel::MailStruct mail;
    mail.receivrInfoList.emplace();
    Zel::MailUserInfo to;
    to.toUserName = other;
    mail.receivrInfoList->push_back(to);
    mail.mailInfo.Title = "hello";
    mail.mailInfo.Body = "a letter";
    mail.mailInfo.Base.Header.Subject = "greeting";
    Answer sent = Run([&](auto cb) { SDKMail::SendMail(mail, cb, std::nullopt); });
    EXPECT_TRUE(sent.success) << sent.message;
    const Json delivered = ServerMails(other);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0]["base"]["head"]["subject"], "greeting");
    EXPECT_EQ(delivered[0]["body"], "a letter");
    const auto post = Requests("/new/mail").at(0);
    EXPECT_EQ(post["method"], "POST");
    EXPECT_EQ(Param(post, "payload"), mail.ToJsonText());

    // With the mail service closed the checked operations answer at once and send nothing.
    auto status = std::make_shared<Zel::SDKServiceStatus>();
    status->MailServiceOpened = false;
    V3SDKManager::Instance().SetServiceStatus(status);
    std::vector<std::string> refused;
    auto refuse = [&](bool ok, const std::string& m, const auto&) { refused.push_back(ok ? "ok" : m); };
    SDKMail::DeleteMail("", "1", refuse, false, std::nullopt);
    SDKMail::DeleteBoxMail("0", true, refuse, std::nullopt);
    SDKMail::ReadMail("1", refuse, true, std::nullopt);
    SDKMail::CollectionMail("1", "2", refuse, std::nullopt);
    SDKMail::SendMail(std::string("{}"), refuse, std::nullopt);
    SDKMail::SendMail(mail, refuse, std::nullopt);
    SDKMail::MoveMail("1", "2", refuse, std::nullopt, 0);
    SDKMail::CopyMail("demo", "1", "1", refuse, std::nullopt);
    EXPECT_EQ(refused, std::vector<std::string>(8, SDKMail::ServiceClosed));
    SDKMail::Init("c", refuse, std::nullopt, false, {}, {}, {});
    EXPECT_EQ(refused.size(), 8u) << "a closed Init only logs";
    EXPECT_FALSE(Impl().IsInit());
    Settle(0.2);
    EXPECT_EQ(Requests("/new/mail").size(), 1u);
}

}  // namespace
