// Receiving on the XMPP transport: how each received stanza is classified and turned into
// handler callbacks, SDK events, session-list entries and answers by stanza id. Stanzas
// come from a real prosody where the server can send them, else they are handed to the
// transport as if received.

#include <any>
#include <thread>

#include "XmppTransportCase.hpp"
#include "engine/Log.hpp"
#include "engine/Text/MarkupEscape.hpp"
#include "sdk/chat/ConnectionMgr.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/chat/Xmpp/XmppArchive.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using namespace ZelChatTest;
using Zel::Chat::CallbackName;
using Zel::Chat::ChatMessage;
using Zel::Chat::HeartBeat;
using Zel::Chat::MsgType;
using Zel::Chat::StanzaCallbackArgs;
using Zel::Chat::Xmpp::Message;
using Json = nlohmann::ordered_json;
using XmppReceive = ZelChatTest::XmppCase;

// Both arguments are pasted in as they are, so attribute values must come quoted and inner must
// already be valid XML. The jabber:client namespace is declared here because these stanzas stand
// alone, with no stream element around them to inherit it from.
std::string MessageXml(const std::string& attributes, const std::string& inner) {
    return "<message xmlns='jabber:client' " + attributes + ">" + inner + "</message>";
}

std::string Body(const std::string& json) { return "<body>" + Engine::EscapeMarkup(json) + "</body>"; }

// Records what the dispatch hands to the other parts.
class RecordingParts : public Zel::Chat::XmppParts {
public:
    // One list for the four overrides, so a test can check the order across kinds of stanza. An
    // entry is a kind, a space and a stanza id or address, such as "history a1".
    std::vector<std::string> calls;
    // Plays a part that accepts the item: it fills in a sender and sets valid, and the dispatch
    // then updates the session list from chat. The sender is made up here and occurs in no stanza,
    // so finding it in the list later proves that the filled-in message was used.
    void OnReceiveHistoryMessage(const Message& m, ChatMessage& chat, bool& valid) override {
        calls.push_back("history " + m.Id().value_or(""));
        chat.from = "gateway2|g1|c8@zelchat";
        chat.messageType = MsgType::PeerToPeer;
        valid = true;
    }
    void OnReceiveReplyMessageList(const Message& m, ChatMessage&, bool& valid) override {
        calls.push_back("reply " + m.Id().value_or(""));
        valid = false;
    }
    void OnReceiveStickyAnnouncementMessage(const Message& m) override {
        calls.push_back("sticky " + m.Id().value_or(""));
    }
    void OnGetStickyAnnouncementOver(const std::string& from) override {
        calls.push_back("sticky over " + from);
    }
};

TEST_F(XmppReceive, ChatMessagesMapByTypeAndPublishTime) {
    LoginAs(Account());
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    const int64_t before = Zel::Chat::UtcNowTicks();
    struct Case {
        const char* type;
        const char* publish;  // nullptr: no attribute
        MsgType expected;
        bool exactTime;
    };
    // Publish times that cannot be used fall back to the clock: "12a" starts with digits but is no
    // whole number, "" is empty, nullptr leaves the attribute out, and 99999999999999999999 is
    // above the 64-bit maximum of 9223372036854775807. "0" is a valid time and must not be taken
    // for a missing one. A headline has no matching type, yet it is still delivered, as Invalid.
    const std::vector<Case> cases = {
        {"chat", "1000", MsgType::PeerToPeer, true},
        {"chat", "12a", MsgType::PeerToPeer, false},
        {"chat", "", MsgType::PeerToPeer, false},
        {"chat", nullptr, MsgType::PeerToPeer, false},
        {"groupchat", "0", MsgType::PeerToGroup, true},
        {"headline", "1000", MsgType::Invalid, true},
        {"chat", "99999999999999999999", MsgType::PeerToPeer, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + (c.publish ? c.publish : "(none)"));
        handler->Clear();
        const std::string from =
            c.expected == MsgType::PeerToGroup ? std::string(kRoom) + "/bob" : PeerAccount() + "/res";
        std::string attributes = "type='" + std::string(c.type) + "' id='m" + std::to_string(++n) +
                                 "' from='" + from + "' to='" + Account() + "/r'";
        if (c.publish) attributes += " message_publish_time='" + std::string(c.publish) + "'";
        Receive(MessageXml(attributes, Body(TextBody("t" + std::to_string(n)))));
        ASSERT_EQ(handler->Count("OnReceiveMessage"), 1u);
        const ChatMessage m = handler->Named("OnReceiveMessage")[0].message;
        EXPECT_EQ(m.messageType, c.expected);
        EXPECT_EQ(m.from, from.substr(0, from.find('/')));
        EXPECT_EQ(m.to, Account());
        EXPECT_FALSE(m.dbid.has_value()) << "no dbid attribute: none";
        EXPECT_FALSE(m.tid.has_value());
        // A missing sub type comes out as an empty string that is present, unlike dbid and tid,
        // which stay without a value. Code that tests has_value() therefore sees a difference
        // between them.
        EXPECT_EQ(m.messageSubType, std::optional<std::string>(""));
        if (c.exactTime) {
            // Worked example: publish time 1000 gives 621355968000000000 + 1000 * 10000 =
            // 621355968010000000, and "0" gives the offset alone. stoll is reached just for the
            // rows marked exact, whose text is a plain number; the null row never gets here.
            EXPECT_EQ(m.timeStamp, 621355968000000000LL + std::stoll(c.publish) * 10000);
        } else {
            EXPECT_GE(m.timeStamp, before);
            EXPECT_LE(m.timeStamp, Zel::Chat::UtcNowTicks());
        }
    }
    EXPECT_TRUE(capture.Contains("未定义此消息类型的转换类型!headline"));
    EXPECT_TRUE(client->GetPrivateSessionList().contains(PeerAccount()));
    EXPECT_TRUE(client->GetGroupSessionList().contains(kRoom));

    // A body that is no payload is dropped without a trace in the session list.
    handler->Clear();
    Receive(MessageXml("type='chat' id='bad' from='gateway2|g1|c9@zelchat/r'", "<body>not json</body>"));
    Receive(MessageXml("type='chat' id='empty' from='gateway2|g1|c9@zelchat/r'", "<body/>"));
    EXPECT_EQ(handler->Count("OnReceiveMessage"), 0u);
    EXPECT_FALSE(client->GetPrivateSessionList().contains("gateway2|g1|c9@zelchat"));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

// Follows mail and notification payloads from stanza to SDK event, in one recorder whose event
// order is compared as a whole at the end. None of them may reach the chat handler or a session
// list, although they travel as type chat like ordinary messages.
TEST_F(XmppReceive, MailAndNotificationPayloadsBecomeSdkEvents) {
    LoginAs(Account());
    ChatEventRecorder recorder;
    auto& events = recorder.events;

    // Through the server: a new mail for the user.
    XmppPeer peer;
    ASSERT_TRUE(peer.Connect(prosody, kPeerName, kPeerPassword));
    auto mail = [](const std::string& kind) {
        return Json{
            {"payloadTypeInString", "mail"},
            {"payloadTypeInEnum", 5},
            {"mailAnnouncePayloadValue",
             {{"message_type", kind}, {"need_copy_mail_group_id", 42}, {"need_copy_mail_group_type", 2}}}}
            .dump();
    };
    peer.Send("<message type='chat' to='" + Account() + "' id='mail0'>" + Body(mail("NewMailToUser")) +
              "</message>");
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].first, 0);

    // The number is the event each kind should raise. The -2 of SomethingElse stands for no event
    // at all: the expected order further down goes from 2 straight to -1, with nothing for the
    // unknown kind.
    const std::vector<std::pair<std::string, int>> kinds = {{"NewMailToGroup", 1},
                                                            {"MailGroupMemberLeave", 3},
                                                            {"MailGroupMemberAdd", 4},
                                                            {"MailStatusChange", 2},
                                                            {"SomethingElse", -2}};
    for (const auto& [kind, event] : kinds)
        Receive(MessageXml("type='chat' id='mail-" + kind + "' from='platform@localhost'", Body(mail(kind))));
    // A mail payload without its announcement fires nothing.
    Receive(MessageXml("type='chat' id='mail-none' from='platform@localhost'",
                       Body(Json{{"payloadTypeInString", "mail"}, {"payloadTypeInEnum", 5}}.dump())));
    // Its string type says chat, but with notifyClientInfo it has to come out as event -1 and not
    // as a chat message. The text is kept in a variable because the event must carry exactly this
    // string.
    const std::string note =
        Json{{"payloadTypeInString", "chat"},
             {"payloadTypeInEnum", 6},
             {"notifyClientInfo", {{"notify_type", "attend_muc"}, {"muc_room_id", "r9"}}}}
            .dump();
    Receive(MessageXml("type='chat' id='note' from='platform@localhost'", Body(note)));

    EXPECT_EQ(recorder.Order(), (std::vector<int>{0, 1, 3, 4, 2, -1}));
    EXPECT_EQ(std::any_cast<std::vector<int64_t>>(events[1].second.at(0)), (std::vector<int64_t>{42, 2}));
    EXPECT_EQ(std::any_cast<std::string>(events[5].second.at(0)), note) << "the raw body text";
    EXPECT_EQ(handler->Count("OnReceiveMessage"), 0u);
    EXPECT_FALSE(client->GetPrivateSessionList().contains("platform@localhost"));
    EXPECT_FALSE(client->GetPrivateSessionList().contains(PeerAccount()));
}

// The send-failure callbacks in the order they came.
std::vector<Call> Failures(const RecordingHandler& handler) {
    std::vector<Call> out;
    // rfind with start position 0 can match at the start of the name and nowhere else, so it works
    // as a prefix test. It takes the plain OnSendMessageFailed as well as its WithMute and
    // WithError forms, and drops other callbacks without disturbing the order.
    for (const auto& c : handler.Calls())
        if (c.name.rfind("OnSendMessageFailed", 0) == 0) out.push_back(c);
    return out;
}

TEST_F(XmppReceive, ErrorEchoesReportMuteThenErrorThenFailure) {
    LoginAs(Account());
    handler->Clear();
    const std::string body = Body(TextBody("muted words"));
    // Two text elements with different jobs: the one in the stanzas namespace supplies the
    // argument of the final failure callback, while the plain one, which inherits jabber:client,
    // supplies the words for the mute callback. Mixing up the two lookups would show as exchanged
    // arguments below.
    const std::string error405 =
        "<error type='auth' code='405'><forbidden xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
        "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>you are muted</text><text>legacy "
        "words</text></error>";
    Receive(MessageXml("type='error' id='e1' from='" + std::string(kRoom) + "' to='" + Account() + "'",
                       body + error405));
    auto calls = Failures(*handler);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "OnSendMessageFailedWithMute");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"legacy words", "error"}));
    EXPECT_EQ(calls[1].name, "OnSendMessageFailedWithError");
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"forbidden"}));
    EXPECT_EQ(calls[2].name, "OnSendMessageFailed");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"you are muted"}));
    EXPECT_EQ(calls[2].message.id, "e1");
    EXPECT_EQ(calls[2].message.messageType, MsgType::Error);
    EXPECT_EQ(TextOf(calls[2].message.payload), "muted words");
    EXPECT_TRUE(client->GetGroupSessionList().contains(kRoom))
        << "the errored message enters the session list";

    handler->Clear();
    // Code x405 contains 405 but is not equal to it, so no mute callback comes. The condition name
    // still reaches the error callback as item-not-found.
    Receive(MessageXml("type='error' id='e2' from='" + PeerAccount() + "'",
                       body + "<error type='cancel' code='x405'><item-not-found "
                              "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>"));
    // With no error element at all the two remaining callbacks still come, with "no error" for the
    // condition and an empty text.
    Receive(MessageXml("type='error' id='e3' from='" + PeerAccount() + "'", body));
    calls = Failures(*handler);
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"OnSendMessageFailedWithError", "OnSendMessageFailed",
                                               "OnSendMessageFailedWithError", "OnSendMessageFailed"}));
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"item-not-found"}));
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"no error"}));
    EXPECT_EQ(calls[3].args, (std::vector<std::string>{""}));
}

TEST_F(XmppReceive, BodilessRoomMessagesRecordTitlesAndRefreshRoomSessions) {
    LoginAs(Account());
    auto parts = std::make_shared<RecordingParts>();
    transport->SetParts(parts);
    Receive(MessageXml("type='groupchat' id='s1' from='" + std::string(kRoom) + "'",
                       "<subject>Our topic</subject>"));
    EXPECT_EQ(transport->RoomTitles().at(kRoom), "Our topic");
    EXPECT_TRUE(client->GetGroupSessionList().contains(kRoom));
    // The title of this room is stored, but no session entry is made. Titles and sessions are
    // separate records, and what sets this stanza apart from the first one is the room address.
    Receive(MessageXml("type='groupchat' id='s2' from='m1mailgroup@muc.zelchat'", "<subject>Mail</subject>"));
    EXPECT_FALSE(client->GetGroupSessionList().contains("m1mailgroup@muc.zelchat"));
    EXPECT_EQ(transport->RoomTitles().at("m1mailgroup@muc.zelchat"), "Mail");

    Zel::Chat::ChatClient::LeaveRoom(kRoom);
    // Fatal, because with the old entry still listed the check after s3 would say nothing about
    // s3.
    ASSERT_FALSE(client->GetGroupSessionList().contains(kRoom));
    Receive(
        MessageXml("type='groupchat' id='s3' from='" + std::string(kRoom) + "'", "<subject>Again</subject>"));
    EXPECT_FALSE(client->GetGroupSessionList().contains(kRoom)) << "a left room stays out of the list";
    EXPECT_EQ(transport->RoomTitles().at(kRoom), "Again");
    EXPECT_EQ(handler->Count("OnReceiveMessage"), 0u);

    // Archive, reply and sticky results are no commands even without a body.
    Receive(MessageXml("type='groupchat' id='a1' from='" + std::string(kRoom) + "'",
                       "<result xmlns='urn:xmpp:mam:2' id='h1'/>"));
    Receive(MessageXml("id='a2'", "<result xmlns='urn:xmpp:mam:2:reply' id='h2'/>"));
    Receive(
        MessageXml("id='a3' from='" + std::string(kRoom) + "'", "<result xmlns='urn:xmpp:toping_notice'/>"));
    // A private-history answer is left to its stanza callback, even with a body.
    Receive(MessageXml("id='a4'", Body(TextBody("x")) + "<result xmlns='urn:xmpp:private:chat'/>"));
    Receive(MessageXml("id='topping_notice_changed' from='" + std::string(kRoom) + "'", "<subject/>"));
    EXPECT_EQ(parts->calls, (std::vector<std::string>{"history a1", "reply a2", "sticky a3",
                                                      "sticky over " + std::string(kRoom)}));
    EXPECT_TRUE(client->GetPrivateSessionList().contains("gateway2|g1|c8@zelchat"))
        << "a valid archive item updates the list";
}

// An iq is judged by its id here: a result removes the pending heartbeat of the same id, and a set
// with the id clear_private_chat_notify leads to a log line with clear_private_chat_ack. The
// heartbeat list belongs to a shared instance, so the test leaves it empty.
TEST_F(XmppReceive, IqsClearHeartbeatPingsAndTheLocalHistory) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    LoginAs(Account());
    HeartBeat::Instance().AddHeartBeatFiredId("hb-1");
    Receive("<iq xmlns='jabber:client' type='result' id='other'/>");
    EXPECT_EQ(HeartBeat::Instance().HeartBeatFiredIdList(), (std::vector<std::string>{"hb-1"}));
    Receive("<iq xmlns='jabber:client' type='result' id='hb-1'/>");
    EXPECT_TRUE(HeartBeat::Instance().HeartBeatFiredIdList().empty());
    Receive("<iq xmlns='jabber:client' type='set' id='clear_private_chat_notify'/>");
    // The line need not be there when Receive returns, so the test pumps until it shows up, with
    // logging still on.
    ASSERT_TRUE(PumpUntil([&] { return capture.Contains("clear_private_chat_ack"); }));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

TEST_F(XmppReceive, StanzaCallbacksRunOnceForTheirKindOfAnswer) {
    struct Case {
        CallbackName name;
        std::string wrongKind;  // "" = every kind answers
        std::string rightKind;
        std::string expected;  // what the action saw
    };
    const std::string presence = "<presence xmlns='jabber:client' id='ID' from='r5@muc.zelchat/me'/>";
    const std::string presenceError =
        "<presence xmlns='jabber:client' id='ID' type='error' from='r5@muc.zelchat/me'><error type='auth'>"
        "<not-authorized xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>password</text></error></presence>";
    const std::string iq = "<iq xmlns='jabber:client' id='ID' type='result' from='zelchat'/>";
    const std::string message = "<message xmlns='jabber:client' id='ID' from='r5@muc.zelchat'/>";
    const std::vector<Case> cases = {
        {CallbackName::OnEnterMucRoom, "", presence, "r5@muc.zelchat true "},
        {CallbackName::OnEnterMucRoom, "", presenceError, "r5@muc.zelchat false password"},
        {CallbackName::OnLeaveMucRoom, "", presence, "r5@muc.zelchat true "},
        {CallbackName::OnGetMucRoomMember, "", message, "(empty)"},
        {CallbackName::OnGetMucRoomMember, "", iq, "iq"},
        {CallbackName::OnGetHistoryMessage, "", iq, "iq"},
        {CallbackName::OnChangeMucRoomTitle, "", message, "message"},
        {CallbackName::OnGetStickyAnnouncementMessage, iq, message, "message"},
        {CallbackName::OnGetPrivateHistoryMessage, presence, message, "message"},
        {CallbackName::OnGetReferenceMessage, message, iq, "iq"},
        {CallbackName::OnGetStrangerSwitch, message, iq, "iq"},
        {CallbackName::OnSetStrangerSwitch, presence, iq, "iq"},
        {CallbackName::Default, message, iq, "iq"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "cb" + std::to_string(++n);
        SCOPED_TRACE(std::string(Zel::Chat::CallbackNameText(c.name)) + " " + id);
        std::vector<std::string> seen;
        // The action holds a reference to seen, which dies at the end of this pass. The final
        // check that the callback is gone therefore also ensures that no later stanza can run it
        // on a dead vector.
        transport->AddStanzaCallback(id, c.name, [&seen](const StanzaCallbackArgs& a) {
            if (a.element)
                seen.push_back(a.element->Name());
            else if (!a.roomId.empty())
                seen.push_back(a.roomId + " " + (a.success ? "true" : "false") + " " + a.errorText);
            else
                seen.push_back("(empty)");
        });
        // Takes the template by value, so it stays usable. The 4 covers the two letters and both
        // quotes: id='ID' becomes id='cb1'. A template without the placeholder would make replace
        // throw, as find gives npos.
        auto withId = [&id](std::string xml) { return xml.replace(xml.find("'ID'"), 4, "'" + id + "'"); };
        if (!c.wrongKind.empty()) {
            Receive(withId(c.wrongKind));
            EXPECT_TRUE(seen.empty());
            EXPECT_TRUE(transport->HasStanzaCallback(id)) << "still waiting for its kind of answer";
        }
        Receive(withId(c.rightKind));
        Receive(withId(c.rightKind));
        EXPECT_EQ(seen, (std::vector<std::string>{c.expected})) << "once";
        EXPECT_FALSE(transport->HasStanzaCallback(id));
    }
}

TEST_F(XmppReceive, UnavailablePresencesResendOwnPresenceOrEnterRoomsAgain) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    LoginAs(Account());
    // The room is really entered first because the second half needs a session entry for it;
    // without one an unavailable presence causes no entry, as the r7 stanza shows.
    client->EnterMucRoom(kRoom, std::nullopt);
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnEnterMucRoom") == 1; }));
    // The room's subject on creation made its session entry.
    ASSERT_TRUE(PumpUntil([&] { return client->GetGroupSessionList().contains(kRoom); }));

    // Capturing starts after login and room entry, so presences sent during those cannot satisfy
    // the search for the resent one.
    Engine::LogCapture capture;
    Receive("<presence xmlns='jabber:client' type='unavailable' from='" + Account() + "/other'/>");
    ASSERT_TRUE(
        PumpUntil([&] { return capture.Contains("SEND: <presence xmlns=\"jabber:client\"><show>chat"); }));

    // A presence that answers an own request never causes an entry.
    transport->AddStanzaCallback("mine", CallbackName::Default, [](const StanzaCallbackArgs&) {});
    Receive("<presence xmlns='jabber:client' type='unavailable' id='mine' from='" + std::string(kRoom) +
            "/x'/>");
    // Unavailable from an occupant of a room with a session: entered again.
    Receive("<presence xmlns='jabber:client' type='unavailable' from='" + std::string(kRoom) + "/someone'/>");
    // And from a room without one: nothing.
    Receive("<presence xmlns='jabber:client' type='unavailable' from='r7@muc.zelchat/someone'/>");
    ASSERT_TRUE(PumpUntil([&] { return handler->Count("OnReEnterMucRoom") == 1; }));
    EXPECT_EQ(handler->Named("OnReEnterMucRoom")[0].args, (std::vector<std::string>{kRoom, "true", ""}));
    // A condition that is never true keeps the pump running for the full 300 ms, which gives an
    // unwanted second entry, from the mine or r7 stanza, time to arrive before the exact count.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(handler->Count("OnReEnterMucRoom"), 1u);
    EXPECT_EQ(handler->Count("OnEnterMucRoom"), 1u);
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

}  // namespace

namespace {

// An archive item is read field by field in the item's order: a body that is not JSON leaves
// the fields before it, marks the item invalid and writes no log line of its own.
TEST(XmppArchiveItem, FieldsComeInTheItemsOrderAndAnUnreadableBodyMarksItInvalid) {
    using Zel::Chat::XmppArchive;
    using Zel::Chat::Xmpp::Result;
    // Values are spread over the levels: id and sub type sit on the outer message, h7 on the
    // result, and addresses, dbid and body on the forwarded message. The id and the history id
    // differ, so reading one from the wrong level shows up.
    const auto item = [](const std::string& body) {
        return MessageXml("id='w1' message_sub_type='sub'",
                          "<result xmlns='urn:xmpp:mam:2' queryid='q1' id='h7'>"
                          "<forwarded xmlns='urn:xmpp:forward:0'>"
                          "<delay xmlns='urn:xmpp:delay' stamp='2024-05-01T10:00:00.000Z'/>"
                          "<message xmlns='jabber:client' type='chat' from='a@zelchat/r' to='b@zelchat/r' "
                          "dbid='55' tid='0'>" +
                              body + "</message></forwarded></result>");
    };
    const auto read = [](const std::string& xml, ChatMessage& out) {
        auto message = Zel::Chat::Xmpp::As<Message>(Zel::Chat::Xmpp::XmppElement::FromXml(xml));
        EXPECT_TRUE(message);
        auto result = message->TypedChild<Result>();
        EXPECT_TRUE(result);
        return XmppArchive::ReadArchivedItem(*message, result->ID(), result->ForwardedElement(), false, out);
    };
    ChatMessage good;
    ASSERT_TRUE(read(item(Body(TextBody("hi"))), good));
    EXPECT_EQ(good.from, "a@zelchat");
    EXPECT_EQ(good.to, "b@zelchat");
    EXPECT_EQ(good.dbid, "55");
    EXPECT_EQ(good.id, "w1");
    EXPECT_EQ(good.messageSubType, "sub");
    EXPECT_EQ(good.historyId, "h7");
    EXPECT_EQ(good.messageType, MsgType::PeerToPeer);
    EXPECT_EQ(TextOf(good.payload), "hi");

    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    ChatMessage bad;
    EXPECT_FALSE(read(item("<body>{not json</body>"), bad));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    // Sender and id are kept. Time, type, history id and payload read as -1, Invalid, no value and
    // null, even though the item has a delay stamp, a chat type and h7, so a caller must go by the
    // return value and not by single fields.
    EXPECT_EQ(bad.from, "a@zelchat") << "read before the body";
    EXPECT_EQ(bad.id, "w1");
    EXPECT_EQ(bad.timeStamp, -1);
    EXPECT_EQ(bad.messageType, MsgType::Invalid);
    EXPECT_FALSE(bad.historyId.has_value());
    EXPECT_FALSE(bad.payload);
    EXPECT_FALSE(capture.Contains("unreadable"));
}

}  // namespace
