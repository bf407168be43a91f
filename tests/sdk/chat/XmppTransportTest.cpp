// The XMPP chat transport against a real prosody: login over mandatory, verified TLS,
// refused logins, rooms, private and room messages with the back end's attributes, and
// a cut connection found by the heartbeat.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "XmppTransportCase.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace {

using namespace ZelChatTest;
using Zel::Chat::ChatMessage;
using Zel::Chat::ConnectionMgr;
using Zel::Chat::MsgType;
using Zel::Chat::PayloadHelper;
using Zel::Chat::Xmpp::XmppElement;
using XmppTransport = ZelChatTest::XmppCase;

// The arguments of OnLogin for a refused login: the success flag, then the message shown to the
// user.
const std::vector<std::string> kLoginFailed = {"false", "连接至聊天服失败!!!"};

std::shared_ptr<Zel::Chat::TextPayloadVal> Text(const std::string& text) {
    return PayloadHelper::CreateTextPayloadValue(text, std::nullopt);
}

// Reads the stream traffic from the captured log, so the log switch and the capture both come
// before the login. The same capture then shows what the reconnect did and did not send.
TEST_F(XmppTransport, LogsInOverVerifiedTlsAndNoSecretReachesALog) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    LoginAs(Account());
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
    EXPECT_TRUE(ConnectionMgr::Instance().IsOnline());
    EXPECT_TRUE(Zel::Chat::InternalChatHandler::isLogin);
    EXPECT_EQ(transport->GetChatAccount(), Account());
    // The initial presence ("free for chat") reached the stream.
    ASSERT_TRUE(
        PumpUntil([&] { return capture.Contains("<show>chat</show><status>free for chat</status>"); }));
    bool authLogged = false;
    // The token must appear in no entry at all, while the SASL step must still leave its trace: an
    // entry that ends in "SEND: " with nothing after it.
    for (const auto& entry : capture.Entries()) {
        EXPECT_EQ(entry.message.find(kToken), std::string::npos) << entry.message;
        // The size test comes first because size() - 6 would wrap around for a message shorter
        // than the six characters of "SEND: ".
        if (entry.message.size() >= 6 && entry.message.compare(entry.message.size() - 6, 6, "SEND: ") == 0)
            authLogged = true;
    }
    EXPECT_TRUE(authLogged) << "the SASL exchange shows as a bare SEND line";
    EXPECT_TRUE(capture.Contains("RECV: "));
    EXPECT_FALSE(capture.Contains("<auth"));

    // The facade's reconnect is an automatic one: OnReLogin, and no second initial presence.
    auto presences = [&] {
        // Counts over the whole capture on each call, so the result is a running total since the
        // login: 1 before the reconnect and still 1 after it.
        size_t n = 0;
        for (const auto& entry : capture.Entries())
            if (entry.message.find("SEND: <presence xmlns=\"jabber:client\"><show>chat") != std::string::npos)
                ++n;
        return n;
    };
    ASSERT_EQ(presences(), 1u);
    client->ReConnect();
    // An automatic login reports through OnReLogin alone, which is why the OnLogin count below
    // stays at 1.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnReLogin") == 1; }));
    EXPECT_EQ(handler->Named("OnReLogin")[0].args, (std::vector<std::string>{"true", ""}));
    EXPECT_EQ(presences(), 1u);
    EXPECT_EQ(handler->Count("OnLogin"), 1u);
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

// A server that leaves the roster request unanswered can still be logged into: the login
// waits out the request's time-out and goes on (presence, session list, success).
TEST_F(XmppTransport, ARosterRequestWithoutAnswerDoesNotFailTheLogin) {
    // The server from SetUp lacks the module that withholds the roster answer, so it is replaced
    // by one started in its own directory. The new server's CA file has to be set again before the
    // login.
    prosody.Stop();
    QvnTest::ProsodyConfig config;
    config.users = {{kUserName, kToken}};
    config.modules = {"qvn_noroster"};
    std::string error;
    ASSERT_TRUE(prosody.Start(config, dir.Path() / "noroster", &error)) << error;
    TrustCa(prosody.CaFile().string());
    client->Login(Account(), kToken, "127.0.0.1", prosody.Port(), 2);
    // Allows 20 seconds instead of the default 10, because this login includes the wait for an
    // answer that never comes.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLogin") > 0; }, std::chrono::seconds(20)));
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
    EXPECT_TRUE(ConnectionMgr::Instance().IsOnline());
    // Without this check the test would also pass if the module had not been loaded and the roster
    // had been answered normally.
    EXPECT_NE(prosody.ReadLog().find("left unanswered"), std::string::npos) << "the module saw the request";
}

// Runs a table of logins that must not succeed, then two logins in quick succession. Both parts
// count callbacks after the first outcome, since a second report for one login would be as wrong
// as a missing one.
TEST_F(XmppTransport, RefusedLoginsReportFailureOnce) {
    // A CA that did not issue the server's certificate; with its file in the settings, the TLS
    // check has to fail although the account and the token are right.
    QvnTest::TestCa otherCa;
    std::string error;
    ASSERT_TRUE(otherCa.Create(dir.Path() / "other-ca", &error)) << error;
    const int closedPort = QvnTest::FreeTcpPort();
    struct Case {
        const char* name;
        std::string user, token, caFile;
        int port;
        bool reported;  // a malformed user id ends the login with the error log only
    };
    // Each row departs from a valid login in one field only, so the row's name tells the cause of
    // the refusal. For example, Account() + "@x" keeps the right token, CA file and port but has
    // two @ signs.
    const std::vector<Case> cases = {
        {"wrong password", Account(), "not-the-token", prosody.CaFile().string(), prosody.Port(), true},
        {"certificate of an unknown CA", Account(), kToken, otherCa.caCert.string(), prosody.Port(), true},
        {"user id without a domain", kUserName, kToken, prosody.CaFile().string(), prosody.Port(), false},
        {"user id with two domains", Account() + "@x", kToken, prosody.CaFile().string(), prosody.Port(),
         false},
        {"nothing listens", Account(), kToken, prosody.CaFile().string(), closedPort, true},
    };
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    for (const auto& c : cases) {
        // Handler and capture start empty for each row; otherwise the count of 1 and the log text
        // could come from the row before.
        SCOPED_TRACE(c.name);
        TrustCa(c.caFile);
        handler->Clear();
        Engine::LogCapture capture;
        // Logins closer than 200 ms apart are ignored.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        client->Login(c.user, c.token, "127.0.0.1", c.port, 5);
        if (c.reported) {
            ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLogin") == 1; }));
            EXPECT_EQ(LastLogin(), kLoginFailed);
        } else {
            // Nothing is pumped between Login and this check, so the format error has to be logged
            // before Login returns.
            EXPECT_TRUE(capture.Contains("userID格式错误! userID必须为'username@domain'格式"));
        }
        EXPECT_FALSE(ConnectionMgr::Instance().IsOnline());
        // The predicate is never true, so this pumps for the full time. After a reported failure
        // 100 ms are given for a wrong second callback; a malformed id gets 1000 ms in which no
        // callback may come.
        PumpUntil([] { return false; }, std::chrono::milliseconds(c.reported ? 100 : 1000));
        EXPECT_EQ(handler->Count("OnLogin"), c.reported ? 1u : 0u)
            << "one outcome per login, none for bad ids";
    }
    Zel::Utils::LogUtil::SetInternalLogEnable(false);

    // A second login within 200 ms of the first does nothing.
    TrustCa(prosody.CaFile().string());
    // The last row may have logged in little more than 100 ms ago, so this wait keeps the next
    // login out of the 200 ms window.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    handler->Clear();
    client->Login(Account(), kToken, "127.0.0.1", prosody.Port(), 5);
    // The wrong token makes a login that was not ignored visible: it would add a second outcome or
    // turn the result to false.
    client->Login(Account(), "not-the-token", "127.0.0.1", prosody.Port(), 5);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLogin") == 1; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(handler->Named("OnLogin").size(), 1u);
    EXPECT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
}

// A server that offers no STARTTLS: the client must not go on (and never sends the
// password) although the server would take PLAIN.
TEST_F(XmppTransport, AServerWithoutStartTlsIsRefused) {
    // A hand-written server on the loopback address plays the other side. It accepts one
    // connection, answers the stream header once with features that offer PLAIN but no STARTTLS,
    // and records all it receives for the checks at the end.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    // The port was left at 0, so bind picked a free one; getsockname reads it back for the login.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    std::string received;
    std::mutex receivedMutex;
    std::atomic<bool> stop{false};
    std::thread server([&] {
        const int peer = accept(fd, nullptr, nullptr);
        if (peer < 0) return;
        // Zero seconds plus 100000 microseconds give recv a limit of 100 ms, so the loop looks at
        // the stop flag about ten times a second even when the client is silent.
        timeval tv{0, 100000};
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        bool answered = false;
        char buf[4096];
        while (!stop) {
            const ssize_t n = recv(peer, buf, sizeof buf, 0);
            // Zero means that the client closed the connection and ends the loop. A negative
            // result is mostly the 100 ms limit running out, so the loop reads again.
            if (n == 0) break;
            if (n < 0) continue;
            std::lock_guard lock(receivedMutex);
            received.append(buf, static_cast<size_t>(n));
            // Searches all the text so far, because the header may be split over two reads. The
            // flag is needed since the header stays in that text and would set off a new reply on
            // each read.
            if (!answered && received.find("<stream:stream") != std::string::npos) {
                answered = true;
                const std::string reply =
                    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                    "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='zelchat' version='1.0'>"
                    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>";
                // MSG_NOSIGNAL turns a connection already closed by the client into an error
                // result; without it SIGPIPE would end the test process.
                send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        close(peer);
    });
    client->Login(Account(), kToken, "127.0.0.1", port, 5);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLogin") == 1; }));
    EXPECT_EQ(LastLogin(), kLoginFailed);
    // The flag must be set before the join, or the thread would go on reading for as long as the
    // client keeps the connection open. After the join nothing more is added to the recorded text.
    stop = true;
    server.join();
    close(fd);
    std::lock_guard lock(receivedMutex);
    // Shows that the client did talk to this server; without it the missing auth element below
    // would prove nothing.
    EXPECT_NE(received.find("<stream:stream"), std::string::npos);
    EXPECT_EQ(received.find("<auth"), std::string::npos) << received;
}

// Takes one room through its life: entry with a password, a second entry, messages from both
// sides, the member list and leaving. The handler is not cleared in between, so the counts and
// indexes grow from step to step.
TEST_F(XmppTransport, RoomsAreEnteredTalkedInAndLeft) {
    LoginAs(Account());
    client->EnterMucRoom(kRoom, std::string("first"));
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));
    EXPECT_EQ(transport->StanzaCallbackCount(), 0u) << "the answered entry is forgotten";
    // A later manual entry keeps the first password.
    client->EnterMucRoom(kRoom, std::string("second"));
    // Checked before anything is pumped, so the kept password does not depend on the answer to the
    // second entry.
    EXPECT_EQ(transport->RoomPasswords().at(kRoom), "first");
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 2; }));

    XmppPeer peer;
    ASSERT_TRUE(peer.Connect(prosody, kPeerName, kPeerPassword));
    // The room took the creator's password.
    ASSERT_TRUE(peer.JoinRoom(kRoom, "bob", "first")) << testing::PrintToString(peer.Received());

    const std::string id = client->SendMessage(kRoom, MsgType::PeerToGroup, Text("hello room"), std::nullopt);
    // Both fragments have to be in one stanza, which leaves out the peer's presences and anything
    // without the groupchat type.
    const std::string seen = peer.WaitFor({"hello room", "type=\"groupchat\""});
    ASSERT_FALSE(seen.empty());
    auto stanza = XmppElement::FromXml(seen);
    ASSERT_TRUE(stanza);
    EXPECT_EQ(stanza->GetAttribute("id"), id);
    EXPECT_EQ(stanza->GetAttribute("from"), std::string(kRoom) + "/" + kUserName);
    // The sender's own copy comes back from the room as a received room message.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnReceiveMessage") == 1; }));
    const ChatMessage echo = handler->Named("OnReceiveMessage")[0].message;
    // The callback names the bare room without the nickname. The message from bob further down
    // gives the same value, so from does not tell the speakers apart.
    EXPECT_EQ(echo.from, kRoom);
    EXPECT_EQ(echo.to, Account());
    EXPECT_EQ(echo.messageType, MsgType::PeerToGroup);
    EXPECT_EQ(TextOf(echo.payload), "hello room");

    peer.Send("<message type='groupchat' to='" + std::string(kRoom) + "' id='b1'><body>" +
              TextBody("from bob") + "</body></message>");
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnReceiveMessage") == 2; }));
    const ChatMessage fromBob = handler->Named("OnReceiveMessage")[1].message;
    EXPECT_EQ(fromBob.from, kRoom);
    EXPECT_EQ(TextOf(fromBob.payload), "from bob");
    // Room messages also enter the room in the group session list.
    EXPECT_TRUE(client->GetGroupSessionList().contains(kRoom));

    // The owner may read the member list (nobody is a member yet).
    transport->GetMucRoomMember(kRoom);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnGetMucRoomMember") == 1; }));
    EXPECT_EQ(handler->Named("OnGetMucRoomMember")[0].args, (std::vector<std::string>{kRoom, "true", ""}));

    client->LeaveMucRoom(kRoom);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLeaveMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnLeaveMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));

    // A room the server cannot reach answers the entry with an error.
    client->EnterMucRoom("r2@nowhere.invalid", std::nullopt);
    // This is the third entry answer of the test, hence the count of 3 and index 2. The invalid
    // top-level domain is reserved and never resolves, so the room cannot be reached from any
    // machine.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 3; }));
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[2].args.at(0), "r2@nowhere.invalid");
    EXPECT_EQ(handler->Named("OnEnterMucRoom")[2].args.at(1), "false");
}

// Uses the static EnterRoom and LeaveRoom, which take no client object, and follows the session
// list and the leave list through entering, leaving and entering again.
TEST_F(XmppTransport, MailRoomsNeedALoginAndLeavingForgetsTheSession) {
    Zel::Chat::ChatClient::EnterRoom(kRoom, std::nullopt);
    // Gives a wrongly sent entry 100 ms to show up before the count is checked.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(handler->Count("OnEnterMucRoom"), 0u) << "not logged in: nothing happens";

    LoginAs(Account());
    Zel::Chat::ChatClient::EnterRoom(kRoom, std::nullopt);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    // The room's subject message makes a session entry.
    ASSERT_TRUE(PumpUntil([&] { return client->GetGroupSessionList().contains(kRoom); }));
    Zel::Chat::ChatClient::LeaveRoom(kRoom);
    // Neither this list nor the session list needs a pump: LeaveRoom changes both before it
    // returns, while the OnLeaveMucRoom callback comes only with the pumping below.
    EXPECT_EQ(transport->LeaveRoomList(), (std::vector<std::string>{kRoom}));
    EXPECT_FALSE(client->GetGroupSessionList().contains(kRoom));
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnLeaveMucRoom") == 1; }));

    // Entering again takes the room off the leave list when the answer comes.
    Zel::Chat::ChatClient::EnterRoom(kRoom, std::nullopt);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 2; }));
    EXPECT_TRUE(transport->LeaveRoomList().empty());

    // Leaving a room without a session entry still leaves it.
    Zel::Chat::ChatClient::LeaveRoom("r3@muc.zelchat");
    // Only a room with a session entry is put on the leave list, and r3 was never entered.
    EXPECT_TRUE(transport->LeaveRoomList().empty());
}

// Sends a reply with a reference, a plain message and a message without payload, then receives one
// from the peer. Outgoing messages are checked twice, as the stanza the peer saw and as the local
// copy given to the handler, because the two differ.
TEST_F(XmppTransport, PrivateMessagesCarryTheBackEndAttributesBothWays) {
    LoginAs(Account());
    XmppPeer peer;
    ASSERT_TRUE(peer.Connect(prosody, kPeerName, kPeerPassword));

    ChatMessage refer;
    // The reference has dbid 77 and tid 0. The stanza therefore carries tid 77, taken from the
    // dbid, while the local copy keeps 0; the playerID 123 in its payload becomes
    // refer_character_id.
    refer.dbid = "77";
    refer.tid = "0";
    refer.payload = PayloadHelper::CreatePayload(Text("earlier"), std::string("{\"playerID\":123}"));
    const std::string id = client->SendMessage(PeerAccount(), MsgType::PeerToPeer, Text("a reply"),
                                               std::string("m1"), refer, std::string("sub-1"));
    EXPECT_EQ(id.size(), 22u);
    const std::string seen = peer.WaitFor({"a reply"});
    ASSERT_FALSE(seen.empty());
    auto stanza = XmppElement::FromXml(seen);
    ASSERT_TRUE(stanza);
    EXPECT_EQ(stanza->GetAttribute("type"), "chat");
    // The id returned by SendMessage is the one on the wire and in the local copy, which lets a
    // caller match the callback to the call.
    EXPECT_EQ(stanza->GetAttribute("id"), id);
    EXPECT_EQ(stanza->GetAttribute("dbid"), "");
    EXPECT_EQ(stanza->GetAttribute("tid"), "77") << "a reference with tid 0 sends its dbid";
    EXPECT_EQ(stanza->GetAttribute("message_sub_type"), "sub-1");
    EXPECT_TRUE(stanza->HasAttribute("bundle_id"));
    EXPECT_EQ(stanza->ChildText("refer_character_id"), "123");
    // ChildText gives an optional; a missing element is parsed as empty text here, so the
    // comparison below reports it.
    auto referBody = Zel::Chat::Payload::FromJson(stanza->ChildText("refer_message").value_or(""));
    EXPECT_EQ(TextOf(referBody), "earlier");

    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnSendMessageComplete") == 1; }));
    const ChatMessage local = handler->Named("OnSendMessageComplete")[0].message;
    EXPECT_EQ(local.id, id);
    EXPECT_EQ(local.from, Account());
    EXPECT_EQ(local.to, PeerAccount());
    EXPECT_EQ(local.dbid, "");
    EXPECT_EQ(local.tid, "0") << "the local copy keeps the reference's tid";
    EXPECT_EQ(TextOf(local.referPayload), "earlier");
    EXPECT_TRUE(client->GetPrivateSessionList().contains(PeerAccount()));

    // Without a reference: no tid, empty reference children.
    client->SendMessage(PeerAccount(), MsgType::PeerToPeer, Text("plain"), std::nullopt);
    auto plain = XmppElement::FromXml(peer.WaitFor({"plain"}));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasAttribute("tid"));
    // An absent child would be an empty optional, which is not equal to "", so these two checks
    // also prove that both elements are present.
    EXPECT_EQ(plain->ChildText("refer_message"), "");
    EXPECT_EQ(plain->ChildText("refer_character_id"), "");
    // No payload value: an id, nothing sent, no callback.
    EXPECT_EQ(client->SendMessage(PeerAccount(), MsgType::PeerToPeer, nullptr, std::nullopt).size(), 22u);

    peer.Send("<message type='chat' to='" + Account() +
              "' id='p1' dbid='5/x' tid='3' message_sub_type='s2' " + "message_publish_time='1000'><body>" +
              TextBody("hi there") + "</body></message>");
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnReceiveMessage") == 1; }));
    const ChatMessage in = handler->Named("OnReceiveMessage")[0].message;
    EXPECT_EQ(in.id, "p1");
    EXPECT_EQ(in.from, PeerAccount()) << "the sender's bare address";
    EXPECT_EQ(in.to, Account());
    // The peer sent dbid 5/x; only the part before the slash is kept.
    EXPECT_EQ(in.dbid, "5");
    EXPECT_EQ(in.tid, "3");
    EXPECT_EQ(in.messageSubType, std::optional<std::string>("s2"));
    EXPECT_EQ(in.messageType, MsgType::PeerToPeer);
    // The publish time of 1000 is multiplied by 10000 and added to a fixed base, which gives
    // 621355968010000000.
    EXPECT_EQ(in.timeStamp, 621355968000000000LL + 1000LL * 10000);
    EXPECT_EQ(TextOf(in.payload), "hi there");
    // The reply and the plain message make two. The message without payload and the received one
    // add none.
    EXPECT_EQ(handler->Count("OnSendMessageComplete"), 2u);
}

TEST_F(XmppTransport, ACutConnectionIsFoundByTheHeartbeatAndLoggedInAgain) {
    // Replaces the client from SetUp before any login. Automatic reconnect is on, and the
    // heartbeat is 1 instead of the default 15 so that the cut is noticed within the wait below.
    NewClient(true, 1);
    LoginAs(Account());
    ASSERT_EQ(LastLogin(), (std::vector<std::string>{"true", ""}));
    prosody.Stop();
    // At least one, not exactly one, because further reports may follow while the server is down.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnDisconnect") >= 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(client->IsOnline());
    client->SendMessage(PeerAccount(), MsgType::PeerToPeer, Text("while away"), std::nullopt);
    // A message sent while offline is not kept for later: it is reported as failed, with the
    // reason as the only argument.
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnSendMessageFailed") == 1; }));
    EXPECT_EQ(handler->Named("OnSendMessageFailed")[0].args, (std::vector<std::string>{"NetWorkOffLine"}));

    std::string error;
    ASSERT_TRUE(prosody.Restart(&error)) << error;
    // Attempts made before the server was back may have been recorded as failures, so the whole
    // list is searched for one success instead of looking at a fixed index.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& call : handler->Named("OnReLogin"))
                if (call.args == std::vector<std::string>{"true", ""}) return true;
            return false;
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(client->IsOnline());
    // The peer connects only now because the server was down until the restart. Its receipt of the
    // message shows that the new login carries traffic and does not merely report success.
    XmppPeer peer;
    ASSERT_TRUE(peer.Connect(prosody, kPeerName, kPeerPassword));
    client->SendMessage(PeerAccount(), MsgType::PeerToPeer, Text("back again"), std::nullopt);
    EXPECT_FALSE(peer.WaitFor({"back again"}).empty());
}

}  // namespace
