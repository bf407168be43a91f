// The query half of the XMPP chat transport against a real prosody with the test module of
// the chat back end's extensions: archive history and reply chains with their query ids
// and caches, late archive items, sticky notices asked for and pushed, the stranger
// switch, the "mutelist" privacy list, and the server-side blacklist and contacts.
// The answer readers are also checked on fixed answers.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChatTestSupport.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/Xmpp/XmppArchive.hpp"
#include "sdk/chat/Xmpp/XmppRoom.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "support/Prosody.hpp"

namespace {

using namespace Zel::Chat;
using namespace ZelChatTest;
using Engine::DateTime;

TEST(XmppArchiveReaders, ListAnswersAndErrorsReadAsTheClientExpects) {
    const char* ns = "urn:xmpp:get:private:chat:blacklist";
    // The expected value keeps two outcomes apart: no list at all (nullopt) and a list that names
    // nobody (an empty vector). In the first case the element name does not matter, so x counts
    // like user, while blank and empty entries are dropped and leave a and b. A result in another
    // namespace, or no result, is no list.
    struct Case {
        const char* answer;
        std::optional<std::vector<std::string>> ids;
    } lists[] = {
        {"<iq><result xmlns='urn:xmpp:get:private:chat:blacklist'><user>a</user><x>b</x><user> </user>"
         "<user></user></result></iq>",
         std::vector<std::string>{"a", "b"}},
        {"<iq><result xmlns='urn:xmpp:get:private:chat:blacklist'><user>  </user></result></iq>",
         std::vector<std::string>{}},
        {"<iq><result xmlns='urn:xmpp:get:private:chat:contact'><user>a</user></result></iq>", std::nullopt},
        {"<iq/>", std::nullopt},
    };
    for (const auto& c : lists) {
        auto iq = Xmpp::As<Xmpp::Iq>(Xmpp::XmppElement::FromXml(c.answer));
        ASSERT_TRUE(iq) << c.answer;
        EXPECT_EQ(XmppArchive::ParseUserIdListFromResult(iq.get(), ns), c.ids) << c.answer;
    }
    EXPECT_FALSE(XmppArchive::ParseUserIdListFromResult(nullptr, ns));

    // The message is the info text if there is one. Otherwise it is "Unknown error." followed by
    // the whole error element written out again, which is why the expected text has double quotes
    // where the input has single ones. The users come from error_users, split at the comma, and
    // stay absent without that element.
    struct ErrorCase {
        const char* error;
        std::string message;
        std::optional<std::vector<std::string>> users;
    } errors[] = {
        {"<error xmlns='n'><info>bad users</info><error_users>u1,u2</error_users></error>", "bad users",
         std::vector<std::string>{"u1", "u2"}},
        {"<error xmlns='n'><error_users>u1</error_users></error>",
         "Unknown error.<error xmlns=\"n\"><error_users>u1</error_users></error>",
         std::vector<std::string>{"u1"}},
        {"<error xmlns='n'>plain</error>", "Unknown error.<error xmlns=\"n\">plain</error>", std::nullopt},
    };
    for (const auto& c : errors) {
        auto element = Xmpp::XmppElement::FromXml(c.error);
        ASSERT_TRUE(element) << c.error;
        auto [message, users] = XmppArchive::ParseErrorResult(element.get());
        EXPECT_EQ(message, c.message) << c.error;
        EXPECT_EQ(users, c.users) << c.error;
    }
    EXPECT_EQ(XmppArchive::ParseErrorResult(nullptr).first, "Unknown error.");

    // Each item tests one condition. "gateway2|g1|c7@d" with order 1 has three parts before the
    // "@", and the third, c7, is the id; a resource after the domain changes nothing, so c8 counts
    // as well. Dropped are the placeholder (order 0), c9 (two parts), c10 (order 2), the item
    // without a value and c11 (no order).
    auto list = Xmpp::As<Xmpp::PrivacyList>(Xmpp::XmppElement::FromXml(
        "<list xmlns='jabber:iq:privacy' name='mutelist'>"
        "<item type='jid' value='gateway2|invalidgameid|invaliduser@d' action='deny' order='0'/>"
        "<item value='gateway2|g1|c7@d' order='1'/><item value='gateway2|g1|c8@d/res' order='1'/>"
        "<item value='gateway2|c9@d' order='1'/><item value='gateway2|g1|c10@d' order='2'/>"
        "<item order='1'/><item value='gateway2|g1|c11@d'/></list>"));
    ASSERT_TRUE(list);
    EXPECT_EQ(XmppArchive::ReadBlackListIds(*list), (std::vector<std::string>{"c7", "c8"}))
        << "order 1 only, three parts only, in document order";
}

// A logged-in XMPP chat client against prosody with the back end's test module.
struct XmppArchiveCase : testing::Test {
    // Members are destroyed in reverse order, so the client goes before the server, the server
    // before the directory it runs in, and the scope last. Keep this order when adding members.
    ChatScope scope{false};
    QvnTest::TempDir dir{"xmpparchive"};
    QvnTest::ProsodyServer prosody;
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::unique_ptr<ChatClient> client;
    std::shared_ptr<XmppArchive> parts;

    static constexpr const char* kRoom = "r1@muc.zelchat";

    void SetUp() override {
        // The skip returns before the client exists, yet TearDown still runs, which is why it
        // checks the client for null.
        if (QvnTest::ProsodyServer::Binary().empty()) GTEST_SKIP() << "prosody is not installed";
        QvnTest::ProsodyConfig config;
        config.users = {{"gateway2|g1|c1", kToken}, {"gateway2|g1|c2", "other"}};
        config.modules = {"qvn_chat"};
        std::string error;
        ASSERT_TRUE(prosody.Start(config, dir.Path() / "prosody", &error)) << error;
        // Starts from the current settings and changes only the CA file, so that the client can
        // check the certificate of the test server. Set gives a value that tests false on success.
        Zel::SdkSettings::Values values = Zel::SdkSettings::Current();
        values.caFile = prosody.CaFile().string();
        ASSERT_FALSE(Zel::SdkSettings::Set(values));
        Zel::Utils::GlobalUtil::sIsWebsocketChat = false;
        auto transport = XmppTransport::Instance();
        // The transport is a single shared instance, so state from an earlier test is cleared
        // first. It is then installed and given its parts before the client is made, so that the
        // client finds the XMPP transport complete.
        transport->ResetForTests();
        ChatImplement::Install(transport);
        parts = std::make_shared<XmppArchive>(*transport);
        transport->SetParts(parts);
        client = std::make_unique<ChatClient>(handler, dir.Path().string(), false, false, 15, 0);
    }

    void TearDown() override {
        // The connection is closed first, so that nothing new arrives while the history is flushed
        // and the shared state is reset. The directory still exists at this point, because it is a
        // member and goes only after TearDown.
        if (client) client->Disconnect();
        if (auto transport = XmppTransport::Instance()) transport->History().Flush();
        Zel::RealmManager::Instance().ResetForTests();
        Zel::ZelSwitch::ResetForTests();
        if (auto transport = XmppTransport::Instance()) transport->ResetForTests();
        // Takes the transport out again, so that a later test does not start with the one used
        // here.
        ChatImplement::Install(nullptr);
        Zel::SdkSettings::ResetForTests();
    }

    // Gives the engine loop and the client a turn before each look at the predicate, since results
    // that come in on other threads reach the handler through these turns. The client must exist.
    // With a predicate that stays false it serves as a fixed wait, during which everything keeps
    // running.
    bool PumpAll(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return Pump(
            [&] {
                scope.loop.Step(0.02);
                client->Update();
                return pred();
            },
            timeout);
    }

    void Login() {
        client->Login(kUser, kToken, "127.0.0.1", prosody.Port(), 5);
        // Any recorded OnLogin satisfies this wait, so a test that logs in a second time has to
        // clear the handler first.
        ASSERT_TRUE(PumpAll([&] { return handler->Count("OnLogin") > 0; }));
        ASSERT_EQ(handler->Named("OnLogin").back().args.at(0), "true") << "login failed";
    }

    // A test order to the module; waits for its answer and gives its text.
    std::string Order(const std::string& element) {
        // The counter gives each order its own id (order1, order2 and so on), by which its answer
        // is matched. The order goes straight to the connection's client and not through
        // ChatClient, so it leaves the callbacks under test alone.
        auto iq = Xmpp::XmppElement::FromXml("<iq type='set' id='order" + std::to_string(++m_orders) + "'>" +
                                             element + "</iq>");
        // EXPECT is used with a plain return because the ASSERT macros need a function that
        // returns void. An order that cannot be parsed, or is not answered, gives an empty text.
        EXPECT_TRUE(iq);
        if (!iq) return {};
        // Answered on the XMPP loop thread, possibly after a failed wait.
        struct Answer {
            std::mutex lock;
            std::optional<std::string> text;
        };
        // Shared between this function and the callback, which holds its own reference. A late
        // answer then writes to memory that is still alive, even if this function has already
        // returned.
        auto answer = std::make_shared<Answer>();
        XmppTransport::Instance()->Client()->SendIq(iq->ToXml(), *iq->GetAttribute("id"),
                                                    [answer](const std::string& reply) {
                                                        std::lock_guard guard(answer->lock);
                                                        answer->text = reply;
                                                    });
        // The lock is taken for each look and not for the whole wait; holding it while pumping
        // would keep the callback from ever storing its answer.
        auto done = [&] {
            std::lock_guard guard(answer->lock);
            return answer->text.has_value();
        };
        EXPECT_TRUE(PumpAll(done)) << element;
        std::lock_guard guard(answer->lock);
        return answer->text.value_or("");
    }

    void SendText(const std::string& to, const std::string& text,
                  const std::optional<ChatMessage>& referMsg = std::nullopt) {
        // Counting from the state before the call lets a test send several messages in a row, with
        // each call waiting for its own completion. The sub type is made from the text, "one"
        // giving "sub-one", so a message can be recognised later without its payload.
        const size_t before = handler->Count("OnSendMessageComplete");
        client->SendMessage(to, MsgType::PeerToPeer, ChatClient::CreateTextPayloadValue(text, std::nullopt),
                            std::nullopt, referMsg, std::string("sub-") + text);
        ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSendMessageComplete") > before; }));
    }

    template <class T>
    T Await(Engine::Task<T> task) {
        // The task is driven by pumping and not by blocking on it, since the thread that waits
        // here is also the one that runs the loop and the client's updates.
        EXPECT_TRUE(PumpAll([&] { return task.IsCompleted(); }));
        return task.Result();
    }

    int m_orders = 0;
};

TEST_F(XmppArchiveCase, HistoryAndRepliesComeFromTheArchiveWithTheirQueryIds) {
    Login();
    SendText(kPeer, "one");
    SendText(kPeer, "two");
    // An hour ahead, so both messages just sent lie before it even if the clocks differ a little.
    // With false the query looks back from this time, with true forward.
    const auto later = DateTime::UtcNow().AddHours(1);

    client->GetHistoryMessageByTimeStamp(kPeer, later, false, 10);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnHistoryMessage") == 1; }));
    auto history = handler->Named("OnHistoryMessage")[0];
    EXPECT_EQ(history.args.at(0), kPeer);
    ASSERT_EQ(history.messages.size(), 2u);
    // Copied out, because it is used again further down as the message that is replied to, and for
    // its dbid.
    const ChatMessage first = history.messages[0];
    EXPECT_EQ(TextOf(first.payload), "one");
    EXPECT_EQ(TextOf(history.messages[1].payload), "two");
    EXPECT_EQ(first.from, kUser);
    EXPECT_EQ(first.to, kPeer);
    EXPECT_EQ(first.messageType, MsgType::PeerToPeer);
    EXPECT_EQ(first.messageSubType, "sub-one") << "the sub type comes from the wrapper";
    ASSERT_TRUE(first.dbid && !first.dbid->empty());
    // The history id is the archive's id with an "h" in front: a dbid of 5 gives "h5".
    EXPECT_EQ(first.historyId, "h" + *first.dbid);
    // Allows one minute either way, so it checks that the time was read in the right unit and
    // zone, not that it is exact.
    EXPECT_LT(std::abs(first.timeStamp - DateTime::UtcNow().Ticks()), 60 * Engine::TimeSpan::TicksPerSecond);
    EXPECT_TRUE(XmppTransport::Instance()->AllHistoryMessage().contains("queryID0"));

    // Nothing after "later"; the report is an empty list, success.
    client->GetHistoryMessageByTimeStamp(kPeer, later, true, 10);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnHistoryMessage") == 2; }));
    EXPECT_TRUE(handler->Named("OnHistoryMessage")[1].messages.empty());
    EXPECT_EQ(handler->Named("OnHistoryMessage")[1].args.at(1), "true");

    // A reply to the first message carries its dbid as thread id; the chain finds it.
    SendText(kPeer, "re-one", first);
    client->GetReferenceMessage(kUser, kPeer, *first.dbid, 0, 10);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnReferenceMessage") == 1; }));
    auto replies = handler->Named("OnReferenceMessage")[0].messages;
    // Three messages are in the archive by now, but "one" and "two" have no thread id, so the
    // chain holds the reply alone.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(TextOf(replies[0].payload), "re-one");
    EXPECT_EQ(replies[0].tid, first.dbid);
    EXPECT_EQ(TextOf(replies[0].referPayload), "one");
    // The two history queries took queryID0 and queryID1, so the reply query gets queryID2.
    EXPECT_TRUE(XmppTransport::Instance()->AllReferenceMessage().contains("queryID2"))
        << "history and replies share one query counter";
}

// The extensions' awaited senders over the live connection: each completes with the
// server's answer of its id (the sticky notice answers with a message, which is no iq).
TEST_F(XmppArchiveCase, ExtensionSendersAwaitTheirAnswersOnTheLiveConnection) {
    Login();
    SendText(kPeer, "one");
    auto& sender = XmppTransport::Instance()->IqSender();
    using Xmpp::MamExtensions;
    const std::string own = kUser;

    // Two ids are at work: "q-time" marks the archive items that belong to the query, and "s-time"
    // is the id of the iq, by which the awaited answer is found.
    auto byTime = Await(MamExtensions::QueryArchive(sender, kPeer, DateTime::UtcNow().AddHours(1), false, 10,
                                                    "q-time", "s-time"));
    ASSERT_TRUE(byTime);
    EXPECT_EQ(byTime->Id(), "s-time");
    EXPECT_TRUE(byTime->IsResult());
    // The items come as messages of their own and are not part of the awaited iq, so they are
    // looked for in the transport's record under the query id. One message was sent, so one item
    // is expected.
    ASSERT_TRUE(PumpAll([] { return XmppTransport::Instance()->AllHistoryMessage()["q-time"].size() == 1; }))
        << "the archive item of the awaited query reaches the receive path";

    // The string argument selects the overload that pages from a message id and not from a point
    // in time.
    auto byId = Await(MamExtensions::QueryArchive(sender, kPeer, std::string(), false, 10, "q-id", "s-id"));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->Id(), "s-id");
    EXPECT_TRUE(byId->IsResult());

    auto reply = Await(
        MamExtensions::QueryArchiveReply(sender, own, kPeer, "1", 0, 10, std::string("q-r"), "s-reply"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Id(), "s-reply");
    EXPECT_TRUE(reply->IsResult());
    auto noQuery =
        Await(MamExtensions::QueryArchiveReply(sender, own, kPeer, "1", 0, 10, std::nullopt, "s-none"));
    // The missing id shows that this iq was made locally and is not an answer from the server.
    ASSERT_TRUE(noQuery) << "no query id: an empty iq at once";
    EXPECT_FALSE(noQuery->Id());

    // The room helpers wait for their answers too: the member query until its iq came, the
    // role change with the answering iq.
    auto members = MucExtensions::GetMucRoomMember(sender, kRoom, "s-members");
    ASSERT_TRUE(PumpAll([&] { return members.IsCompleted(); }));
    // Completion alone would also hold for a task that ended in an error, so success is checked
    // separately.
    EXPECT_TRUE(members.IsCompletedSuccessfully());
    // The member "nobody" is not in the room, so the test asks only for an answer with an id and
    // does not demand that it be a result.
    auto role = Await(MucExtensions::ChangeRoleOfMucRoomMember(sender, kRoom, "nobody", MucRole::Visitor));
    ASSERT_TRUE(role) << "the answering iq";
    EXPECT_TRUE(role->Id() && !role->Id()->empty());

    // The wait must still end although no iq with this id brings the notice; the task then
    // completes with null.
    auto sticky = Await(MamExtensions::QueryStickyAnnouncement(sender, kRoom, own, "s-sticky"));
    EXPECT_FALSE(sticky) << "answered by a message";

    auto set = Await(MamExtensions::SetStrangerSwitch(sender, own, "s-set", false));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->Id(), "s-set");
    EXPECT_EQ(Xmpp::ReadSetStrangerSwitch(*set, false).message, "switch saved");
    auto get = Await(MamExtensions::QueryStrangerSwitch(sender, own, "s-get"));
    ASSERT_TRUE(get);
    const auto read = Xmpp::ReadStrangerSwitch(*get);
    EXPECT_TRUE(read.success);
    EXPECT_FALSE(read.isOn) << "the change just made";

    auto fields = Await(MamExtensions::RequestSupportedQueryField(sender));
    ASSERT_TRUE(fields);
    EXPECT_TRUE(fields->IsResult());
}

TEST_F(XmppArchiveCase, ArchiveItemsAfterTheAnswerAreRecordedButNotReported) {
    Login();
    SendText(kPeer, "late");
    // Tells the module to send the archive items of this namespace after the closing answer, the
    // reverse of the usual order. It has to be in force before the query goes out.
    Order("<late xmlns='urn:qvn:test' ns='urn:xmpp:mam:2'/>");
    client->GetHistoryMessageByTimeStamp(kPeer, DateTime::UtcNow().AddHours(1), false, 10);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnHistoryMessage") == 1; }));
    // The report is made when the answer comes, and at that time no item has arrived yet, so the
    // list is empty.
    EXPECT_TRUE(handler->Named("OnHistoryMessage")[0].messages.empty());
    ASSERT_TRUE(
        PumpAll([&] { return XmppTransport::Instance()->AllHistoryMessage()["queryID0"].size() == 1; }));
    // A second report that should not come cannot be waited for, so the loop simply runs for 300
    // ms. The return value is false by design and is ignored.
    PumpAll([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(handler->Count("OnHistoryMessage"), 1u) << "the late item reports nothing";
}

TEST_F(XmppArchiveCase, StickyNoticesAskedForAndPushed) {
    Login();
    // The order both stores the notice for the room and pushes it to the user named in notify, so
    // the first callback comes without the client having asked.
    Order(std::string("<sticky xmlns='urn:qvn:test' room='") + kRoom + "' exist='true' notify='" + kUser +
          "'>" + TextBody("welcome") + "</sticky>");
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnStickyAnnouncementMessage") == 1; }));
    auto pushed = handler->Named("OnStickyAnnouncementMessage")[0];
    EXPECT_EQ(pushed.args.at(0), std::string(kRoom) + "/admin") << "a pushed change names the full sender";
    ASSERT_EQ(pushed.list.size(), 1u);

    client->GetStickyAnnouncementMessage(kRoom);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnStickyAnnouncementMessage") == 2; }));
    auto asked = handler->Named("OnStickyAnnouncementMessage")[1];
    // An answer to a question names the bare room, unlike the pushed change, so a handler has to
    // accept both forms.
    EXPECT_EQ(asked.args.at(0), kRoom);
    ASSERT_EQ(asked.list.size(), 1u);
    EXPECT_NE(asked.list[0].find("welcome"), std::string::npos) << asked.list[0];

    // Without notify nothing is pushed, so the third callback can come only from the question that
    // follows.
    Order(std::string("<sticky xmlns='urn:qvn:test' room='") + kRoom + "' exist='false'/>");
    client->GetStickyAnnouncementMessage(kRoom);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnStickyAnnouncementMessage") == 3; }));
    EXPECT_TRUE(handler->Named("OnStickyAnnouncementMessage")[2].list.empty());
}

TEST_F(XmppArchiveCase, StrangerSwitchReadChangedAndRefused) {
    Login();
    // Gives the arguments of the newest callback of that name. There must be one already, so each
    // use follows a wait for the count.
    auto last = [&](const char* name) { return handler->Named(name).back().args; };
    client->GetStrangerSwitch();
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 1; }));
    EXPECT_EQ(last("OnGetStrangerSwitchCallBack"), (std::vector<std::string>{"true", "true", "success"}));

    client->SetStrangerSwitch(false);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSetStrangerSwitchCallBack") == 1; }));
    EXPECT_EQ(last("OnSetStrangerSwitchCallBack"),
              (std::vector<std::string>{"true", "false", "switch saved"}));
    client->GetStrangerSwitch();
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 2; }));
    EXPECT_EQ(last("OnGetStrangerSwitchCallBack"), (std::vector<std::string>{"true", "false", "success"}));

    Order("<fail xmlns='urn:qvn:test' ns='urn:xmpp:get:user:switch' text='denied'/>");
    client->GetStrangerSwitch();
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnGetStrangerSwitchCallBack") == 3; }));
    // A refused read reports failure, the switch as off, and the server's own text as the message.
    EXPECT_EQ(last("OnGetStrangerSwitchCallBack"), (std::vector<std::string>{"false", "false", "denied"}));
    Order("<fail xmlns='urn:qvn:test' ns='urn:xmpp:set:user:switch' text='busy'/>");
    // The change asked for was "on", but the refusal reports false as the state, so the second
    // argument must not be read as the value that was requested.
    client->SetStrangerSwitch(true);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSetStrangerSwitchCallBack") == 2; }));
    EXPECT_EQ(last("OnSetStrangerSwitchCallBack"), (std::vector<std::string>{"false", "false", "busy"}));
}

TEST_F(XmppArchiveCase, PrivacyListBlacklistIsReplacedActivatedOnceAndRead) {
    Login();
    // At connection the transport reads all lists: none yet.
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnActiveBlackList") == 1; }));
    EXPECT_EQ(handler->Named("OnActiveBlackList")[0].args,
              (std::vector<std::string>{"false", "false", "无黑名单或服务器错误"}));

    // A successful replacement is followed by the activation of the list. Waiting for the second
    // OnActiveBlackList therefore waits for the end of the chain, and the set callback read below
    // has been recorded by then.
    client->SetBlackList("g1", {"c7", "c8"});
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnActiveBlackList") == 2; }));
    EXPECT_EQ(handler->Named("OnSetBlackListCallBack").back().list, (std::vector<std::string>{"c7", "c8"}));
    EXPECT_EQ(handler->Named("OnSetBlackListCallBack").back().args.at(1), "设置黑名单成功");
    EXPECT_EQ(handler->Named("OnActiveBlackList")[1].args,
              (std::vector<std::string>{"true", "true", "激活黑名单成功"}));

    client->GetBlackList();
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnGetBlackListCallBack") == 1; }));
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[0].list, (std::vector<std::string>{"c7", "c8"}));
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[0].args,
              (std::vector<std::string>{"true", "(absent)"}))
        << "the privacy-list read answers no message";

    // Only the placeholder is left; the list is active already and is not activated again.
    client->SetBlackList("g1", {});
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSetBlackListCallBack") == 2; }));
    client->GetBlackList();
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnGetBlackListCallBack") == 2; }));
    // The list still exists on the server but names nobody, and the read reports that as false
    // with an empty list.
    EXPECT_EQ(handler->Named("OnGetBlackListCallBack")[1].args.at(0), "false");
    EXPECT_TRUE(handler->Named("OnGetBlackListCallBack")[1].list.empty());
    // Still two: the empty report at connection and the one activation after the first
    // replacement.
    EXPECT_EQ(handler->Count("OnActiveBlackList"), 2u);

    Order("<fail xmlns='urn:qvn:test' ns='jabber:iq:privacy'/>");
    client->SetBlackList("g1", {"c9"});
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSetBlackListCallBack") == 3; }));
    auto failed = handler->Named("OnSetBlackListCallBack")[2];
    EXPECT_EQ(failed.args.at(0), "false");
    EXPECT_EQ(failed.args.at(1), "设置黑名单失败");
    EXPECT_EQ(failed.args.at(2), "(no list)") << "a failed replacement answers no list";
}

TEST_F(XmppArchiveCase, ServerSideListsAnswerAsReplies) {
    // Checks that come before any exchange; the given list comes back as given.
    const UserIds noList, emptyList = std::vector<std::string>{};
    for (const UserIds& given : {noList, emptyList}) {
        // The order of the checks differs between the two calls, and both are made before any
        // login: adding friends complains about the list first, adding black users about the
        // missing login.
        auto empty = Await(client->AddFriendsAsync(given));
        EXPECT_FALSE(empty.Replied);
        EXPECT_EQ(empty.ErrorCode, 2001);
        EXPECT_EQ(empty.ErrorMsg, "User id list empty.");
        EXPECT_EQ(empty.Data, given);
        auto blocked = Await(client->AddBlackUsersAsync(given));
        EXPECT_EQ(blocked.ErrorMsg, "NOT login chat sdk?");
        EXPECT_EQ(blocked.Data, given);
    }
    auto offline = Await(client->GetBlackedUsersAsync());
    EXPECT_FALSE(offline.Replied);
    EXPECT_EQ(offline.ErrorMsg, "NOT login chat sdk?");
    EXPECT_FALSE(offline.Data.has_value()) << "no list without a client";
    EXPECT_FALSE(Await(client->CleanFriendsAsync()).Data.has_value());

    Login();
    auto added = Await(client->AddBlackUsersAsync(std::vector<std::string>{"u1", "u2", "u3"}));
    // Replied tells whether the server answered at all. The checks above end with false, while a
    // refusal by the server further down is true with an error code.
    EXPECT_TRUE(added.Replied);
    EXPECT_EQ(added.ErrorCode, 2000);
    EXPECT_EQ(added.ErrorMsg, "added");
    EXPECT_FALSE(added.Data.has_value()) << "a change answers no list";
    auto removed = Await(client->DeleteBlackUsersAsync(std::vector<std::string>{"u2"}));
    EXPECT_EQ(removed.ErrorCode, 2000);
    EXPECT_EQ(removed.ErrorMsg, "removed");
    auto read = Await(client->GetBlackedUsersAsync());
    EXPECT_EQ(read.ErrorCode, 2000);
    // Three were added and u2 was removed, so u1 and u3 are left, in the order in which they were
    // added.
    EXPECT_EQ(read.Data, UserIds(std::vector<std::string>{"u1", "u3"}));

    Order(
        "<fail xmlns='urn:qvn:test' ns='urn:xmpp:add:private:chat:blacklist' text='bad ids' users='x1,x2'/>");
    auto refused = Await(client->AddBlackUsersAsync(std::vector<std::string>{"x1", "x2"}));
    EXPECT_TRUE(refused.Replied);
    EXPECT_EQ(refused.ErrorCode, 2001);
    EXPECT_EQ(refused.ErrorMsg, "bad ids");
    // On a refusal the data are the users named in the server's error, split at the comma, and the
    // message is the server's text.
    EXPECT_EQ(refused.Data, UserIds(std::vector<std::string>{"x1", "x2"}));

    auto cleared = Await(client->CleanBlackUsersAsync());
    EXPECT_EQ(cleared.ErrorCode, 2000);
    EXPECT_FALSE(cleared.Data.has_value());
    EXPECT_EQ(cleared.ErrorMsg, "cleared") << "the success text of an empty operation";
    EXPECT_EQ(Await(client->GetBlackedUsersAsync()).Data, UserIds(std::vector<std::string>{}))
        << "an empty list answered is a list";

    // Contacts: the "delete" and "clear" iq types reach the server too.
    EXPECT_EQ(Await(client->AddFriendsAsync(std::vector<std::string>{"f1", "f2"})).ErrorCode, 2000);
    EXPECT_EQ(Await(client->DeleteFriendsAsync(std::vector<std::string>{"f1"})).ErrorCode, 2000);
    // Both changes show in this one read: f1 and f2 were added, f1 was deleted, f2 remains.
    EXPECT_EQ(Await(client->GetFriendsAsync()).Data, UserIds(std::vector<std::string>{"f2"}));
    Order("<fail xmlns='urn:qvn:test' ns='urn:xmpp:clear:private:chat:contact' text='locked'/>");
    auto locked = Await(client->CleanFriendsAsync());
    EXPECT_TRUE(locked.Replied);
    EXPECT_EQ(locked.ErrorCode, 2001);
    EXPECT_EQ(locked.ErrorMsg, "locked");
}

TEST_F(XmppArchiveCase, SessionsAndPrivateHistoryComeFromTheServer) {
    // SetUp has already built the client, but the switch and the files directory are needed from
    // the login on, so everything here has to come before Login(). The transport flag is cleared
    // again after the switches have been set, for the reason given beside it.
    Zel::ZelSwitch::ResetForTests();  // a switch read once keeps its value
    SetSwitches({{"enable_sync_private_history", "true"}});
    Zel::Utils::GlobalUtil::sIsWebsocketChat = false;  // a switch answer picks the WebSocket transport
    DemoPhone::JavaFakes::SetFilesDir((dir.Path() / "files").string());
    Zel::RealmManager::Instance().ResetForTests();
    Zel::RealmManager::Instance().SetUserId("c1");
    Login();
    // The first preparation of the sessions is allowed to finish before anything is sent, so that
    // the three messages below do not mix with it.
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnSessionListInit") == 1; }));
    EXPECT_EQ(handler->Named("OnSessionListInit")[0].args, (std::vector<std::string>{"true", "初始化成功"}));
    SendText(kPeer, "h1");
    SendText(kPeer, "h2");
    SendText(kPeer, "h3");

    auto listed = Await(client->GetSessionsListAsync());
    EXPECT_EQ(listed.ErrorCode, 2000);
    EXPECT_FALSE(listed.ErrorMsg.has_value()) << "a listing carries no message";
    ASSERT_TRUE(listed.Data.has_value());
    // All three messages went to the same peer, so they make up one session.
    ASSERT_EQ(listed.Data->size(), 1u);
    EXPECT_EQ(listed.Data->at(0).Jid, kPeer);

    // The next login uploads the local sessions and synchronises the history in pages of two.
    auto transport = XmppTransport::Instance();
    // With three messages a page size of two forces a second page, of one message, so the
    // synchronisation has to go on after its first answer.
    transport->History()._SyncPrivateHistoryCount = 2;
    // Cleared so that the flag can become true again only through the upload of the coming login.
    transport->SetSessionListUploaded(false);
    // The OnLogin of the first login is still recorded and would end the wait below at once.
    handler->Clear();
    // A login within 200 ms of the previous one is ignored by the SDK.
    PumpAll([] { return false; }, std::chrono::milliseconds(250));
    client->Login(kUser, kToken, "127.0.0.1", prosody.Port(), 5);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnLogin") > 0; }));
    ASSERT_TRUE(PumpAll([&] { return transport->History().GetPrivateMessageWithTimeDesc().size() == 3; }));
    ASSERT_TRUE(PumpAll([&] { return transport->SessionListUploaded(); })) << "the upload was answered";
    const auto rows = transport->History().GetPrivateMessageWithTimeDesc();
    // Messages sent within one millisecond share a time stamp: compare them as a set.
    std::set<std::string> subTypes;
    for (const auto& row : rows) {
        EXPECT_EQ(row.From, kUser);
        EXPECT_EQ(row.To, kPeer);
        // A lower bound that a missing or zero time, or one in a smaller unit, would not reach.
        EXPECT_GT(row.TimeStamp, DateTime(2020, 1, 1).Ticks());
        subTypes.insert(row.MessageSubType.value_or(""));
    }
    // There are three rows and three different sub types, so no message was stored twice at the
    // border between the pages.
    EXPECT_EQ(subTypes, (std::set<std::string>{"sub-h1", "sub-h2", "sub-h3"}));

    // Synchronised history is served locally: no archive query goes out.
    client->GetHistoryMessageByTimeStamp(kPeer, DateTime::UtcNow().AddHours(1), false, 10);
    ASSERT_TRUE(PumpAll([&] { return handler->Count("OnHistoryMessage") == 1; }));
    auto local = handler->Named("OnHistoryMessage")[0].messages;
    ASSERT_EQ(local.size(), 3u);
    std::set<std::string> texts;
    for (const auto& m : local) texts.insert(TextOf(m.payload));
    EXPECT_EQ(texts, (std::set<std::string>{"h1", "h2", "h3"}));
    // The answer to an archive query is recorded here under its query id, so an empty record shows
    // that the list came from the local history.
    EXPECT_TRUE(transport->AllHistoryMessage().empty());

    auto deleted = Await(client->DeleteSessionAsync(std::vector<std::string>{kPeer}));
    EXPECT_TRUE(deleted.Replied);
    EXPECT_EQ(deleted.ErrorCode, 2000);
    EXPECT_EQ(deleted.ErrorMsg, "deleted");
    EXPECT_FALSE(deleted.Data.has_value());
    const auto after = Await(client->GetSessionsListAsync()).Data;
    ASSERT_TRUE(after.has_value()) << "the answer holds an empty list";
    EXPECT_TRUE(after->empty());
    // These two come back without an exchange even though the client is logged in: Replied stays
    // false, and the given list is returned unchanged.
    for (const UserIds& given : {UserIds(), UserIds(std::vector<std::string>{})}) {
        auto none = Await(client->DeleteSessionAsync(given));
        EXPECT_FALSE(none.Replied);
        EXPECT_EQ(none.ErrorMsg, "User id list empty.");
        EXPECT_EQ(none.Data, given) << "the given list";
    }

    // The server's clear notice empties the local history and is acknowledged.
    Order(std::string("<clearnotify xmlns='urn:qvn:test' user='") + kUser + "'/>");
    ASSERT_TRUE(PumpAll([&] { return transport->History().GetPrivateMessageWithTimeDesc().empty(); }));
    // The acknowledgement may reach the server after the first question about it, so every try
    // sends a new order and reads a new answer. An order that fails gives an empty text, which the
    // null checks turn into another try. Exactly one acknowledgement is expected, and it must be
    // the one counted as empty.
    ASSERT_TRUE(PumpAll([&] {
        auto answer = Xmpp::XmppElement::FromXml(Order("<acks xmlns='urn:qvn:test'/>"));
        auto acks = answer ? answer->FirstChild("urn:qvn:test", "acks") : nullptr;
        return acks && acks->GetAttribute("count") == "1" && acks->GetAttribute("empty") == "1";
    })) << "the acknowledgement, with empty to and from, reached the server";
}

}  // namespace
