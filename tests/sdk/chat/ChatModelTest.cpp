// Chat payloads, messages and the WebSocket envelope: exact JSON forms, readers that take
// keys in any order, the double and triple encodings, and the all-empty message on bad input.

#include <gtest/gtest.h>

#include "ChatTestSupport.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/ChatMessage.hpp"
#include "sdk/chat/Payload.hpp"
#include "sdk/chat/WebSocket/WsChatMessage.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::ordered_json;

TEST(ChatPayload, TextPayloadHasTheExactKeyOrderAndNulls) {
    auto value = PayloadHelper::CreateTextPayloadValue(std::string("hi"), std::nullopt);
    auto payload = PayloadHelper::CreatePayload(value, std::nullopt);
    ASSERT_TRUE(payload);
    // The text itself is compared, not parsed JSON, so the key order and the written nulls count.
    // The kind appears twice, once in the payload and once inside its text value.
    EXPECT_EQ(payload->ToJson(),
              R"({"payloadTypeInString":"text","payloadTypeInEnum":0,"meta":null,)"
              R"("textPayloadValue":{"content":"hi","sourceLanguage":null,"contentTranslated":null,)"
              R"("payloadTypeInString":"text","payloadTypeInEnum":0},"imagePayloadValue":null,)"
              R"("audioPayloadValue":null,"videoPayloadValue":null,"userDefinedPayloadValue":null,)"
              R"("mailAnnouncePayloadValue":null,"notifyClientInfo":null,"source":"player"})");
    // Compares the two pointers: a later change to the value would also show in the payload.
    EXPECT_EQ(payload->textPayloadValue, value) << "the value is referenced, not copied";
}

TEST(ChatPayload, CreatePayloadStoresEachKindInItsOwnSlotOnly) {
    // Made by hand, with both kind fields set, so that it passes the check for an empty kind text.
    auto mail = std::make_shared<MailAnnouncePayloadValue>();
    mail->payloadTypeInString = "mail";
    mail->payloadTypeInEnum = PayloadType::MailType;
    // The slot is the JSON key that has to be filled; an empty one means that no slot is.
    struct Case {
        std::shared_ptr<PayloadValueBase> value;
        const char* slot;
    };
    // One row for each kind. The mail value is the exception: CreatePayload accepts it and copies
    // its kind, but puts it in no slot.
    const Case cases[] = {
        {PayloadHelper::CreateTextPayloadValue(std::string("a"), std::string("en"), TextMap{{"de", "b"}}),
         "textPayloadValue"},
        {PayloadHelper::CreateImagePayloadValue(std::string("u"), std::string("t"), std::nullopt),
         "imagePayloadValue"},
        {PayloadHelper::CreateAudioPayloadValue(std::string("u"), std::nullopt, std::string("c"),
                                                std::nullopt),
         "audioPayloadValue"},
        {PayloadHelper::CreateVideoPayloadValue(std::string("u")), "videoPayloadValue"},
        {PayloadHelper::CreateUserDefinedPayloadValue(std::string("d"),
                                                      std::make_shared<NeedFilterContent>()),
         "userDefinedPayloadValue"},
        {mail, ""},
    };
    const char* slots[] = {"textPayloadValue",  "imagePayloadValue",       "audioPayloadValue",
                           "videoPayloadValue", "userDefinedPayloadValue", "mailAnnouncePayloadValue",
                           "notifyClientInfo"};
    for (const auto& c : cases) {
        auto payload = PayloadHelper::CreatePayload(c.value, std::string("m"));
        ASSERT_TRUE(payload) << c.slot;
        const Json json = Json::parse(payload->ToJson());
        for (const char* slot : slots) {
            // For the text row, "textPayloadValue" must not be null and the other six must be. For
            // the mail row the slot is "", which matches no name, so all seven must be null.
            EXPECT_EQ(json[slot].is_null(), std::string(slot) != c.slot) << c.slot << " / " << slot;
        }
        EXPECT_EQ(json["meta"], "m");
        EXPECT_EQ(json["source"], "player");
        EXPECT_EQ(json["payloadTypeInEnum"], static_cast<int>(c.value->payloadTypeInEnum));
    }
    EXPECT_FALSE(PayloadHelper::CreatePayload(nullptr, std::nullopt));
    auto unnamed = PayloadHelper::CreateTextPayloadValue(std::string("x"), std::nullopt);
    // The kind text is what decides here: the value still has its content, but without a kind no
    // payload is made.
    unnamed->payloadTypeInString = "";
    EXPECT_FALSE(PayloadHelper::CreatePayload(unnamed, std::nullopt))
        << "an empty kind text makes no payload";
    // Absent content becomes an empty text, not null, unlike the absent source language in the
    // first test.
    EXPECT_EQ(PayloadHelper::CreateTextPayloadValue(std::nullopt, std::nullopt)->content,
              std::optional<std::string>(""));
}

TEST(ChatPayload, ReadsKeysInAnyOrderIgnoresUnknownOnesAndRoundTrips) {
    // The keys stand in another order than the writer's, "extra" is an unknown nested member, and
    // the 64-bit id is given as a string.
    const std::string text =
        R"({"source":"srv","extra":{"deep":[1,2]},"payloadTypeInEnum":5,"payloadTypeInString":"mail",)"
        R"("mailAnnouncePayloadValue":{"message_type":"NewMailToGroup","need_copy_mail_group_id":"9007199254740993",)"
        R"("need_copy_mail_group_type":2,"new_mails":[{"nmid":4,"box_id":1}],"status_change_mails":[{"nmid":4,"flags":3}]}})";
    auto payload = Payload::FromJson(text);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->payloadTypeInEnum, PayloadType::MailType);
    ASSERT_TRUE(payload->mailAnnouncePayloadValue);
    const auto& mail = *payload->mailAnnouncePayloadValue;
    // This number is 2^53 + 1, the first whole number a double cannot hold; read by way of a
    // double it would end in 992.
    EXPECT_EQ(mail.need_copy_mail_group_id, 9007199254740993LL) << "64-bit ids stay exact";
    ASSERT_TRUE(mail.new_mails);
    EXPECT_EQ((*mail.new_mails)[0].GetBoxId(), 1);
    EXPECT_EQ((*mail.status_change_mails)[0].GetFlags(), 3);
    // A list missing from the input stays absent instead of becoming an empty one.
    EXPECT_FALSE(mail.lost_mails);
    // The two written forms are compared with each other, because the input has its own key order
    // and an unknown member.
    auto again = Payload::FromJson(payload->ToJson());
    EXPECT_EQ(again->ToJson(), payload->ToJson());
    // Payload reading throws on a wrong type and on text that is not JSON.
    // ChatMessage::CreateChatMessage, tested further down, gives an all-empty message instead.
    EXPECT_THROW(Payload::FromJson(R"({"payloadTypeInEnum":"zero"})"), std::exception);
    EXPECT_THROW(Payload::FromJson("{not json"), std::exception);
}

TEST(ChatMessageModel, IsSystemIsComputedAndSurvivesARoundTrip) {
    ChatMessage m;
    m.id = "i";
    m.from = "platform@localhost";
    // Times are held in ticks of 100 ns counted from the year 1, so Unix time 0 becomes
    // 621355968000000000, as checked below.
    m.timeStamp = UnixMillisToTicks(0);
    const Json json = Json::parse(m.ToJson());
    EXPECT_EQ(json["isSystem"], true);
    EXPECT_EQ(json.size(), 12u) << "eleven fields and isSystem";
    EXPECT_TRUE(json["historyId"].is_null());
    // The input contains the computed "isSystem" key too, and the reader has to accept it.
    auto back = ChatMessage::FromJsonValue(json);
    EXPECT_TRUE(back.isSystem());
    EXPECT_EQ(back.timeStamp, 621355968000000000LL);
    // Changing only the sender changes the answer, so the flag follows the current sender and is
    // not a stored value.
    m.from = "someone@zelchat";
    EXPECT_FALSE(m.isSystem());
}

// Null stays null: a text the message or a translation map does not give is written back
// as null, not as an empty text; the all-empty message holds no text at all.
TEST(ChatMessageModel, AbsentTextsAndNullTranslationsStayNull) {
    // Mixes null texts, an empty "tid" and a translation map with a null for "de", so that null
    // and empty can be told apart after reading and again after writing.
    const std::string text =
        R"({"id":null,"from":"a@d","to":null,"dbid":null,"tid":"","payload":{"payloadTypeInString":"text",)"
        R"("payloadTypeInEnum":0,"textPayloadValue":{"content":"hi","contentTranslated":{"de":null,"fr":"salut"},)"
        R"("payloadTypeInString":"text","payloadTypeInEnum":0}},"referPayload":null,"messageType":1,)"
        R"("timeStamp":5,"historyId":null,"messageSubType":null})";
    const ChatMessage read = ChatMessage::FromJsonValue(Json::parse(text));
    EXPECT_FALSE(read.id.has_value());
    EXPECT_FALSE(read.to.has_value());
    EXPECT_FALSE(read.dbid.has_value());
    // An optional equals "" only when it holds a value, so this fails if the empty text was read
    // as absent.
    EXPECT_EQ(read.tid, "") << "an empty text is a text";
    const Json written = read.ToJsonValue();
    for (const char* key : {"id", "to", "dbid"}) EXPECT_TRUE(written[key].is_null()) << key;
    EXPECT_EQ(written["tid"], "");
    const Json& translated = written["payload"]["textPayloadValue"]["contentTranslated"];
    EXPECT_TRUE(translated["de"].is_null()) << translated.dump();
    EXPECT_EQ(translated["fr"], "salut");

    const Json empty = ChatMessage().ToJsonValue();
    for (const char* key : {"id", "from", "to", "dbid", "tid", "historyId", "messageSubType"})
        EXPECT_TRUE(empty[key].is_null()) << key;
}

TEST(ChatMessageModel, WebSocketContentBecomesAMessage) {
    // Starts as a room message; the private case below copies it and changes only the type and the
    // receiver.
    WsChatMessageContent room;
    room.ChatType = MsgType::PeerToGroup;
    room.SenderJid = "a@d";
    room.ReceiveJid = "room1@muc.d";
    room.Dbid = 5;
    room.Tid = 0;
    // Milliseconds since 1970. The message holds ticks, 10000 to the millisecond, counted from the
    // year 1, hence the offset and the factor in the check below.
    room.MessagePublishTime = 1700000000123;
    room.Body = PayloadHelper::CreatePayload(
                    PayloadHelper::CreateTextPayloadValue(std::string("x"), std::nullopt), std::nullopt)
                    ->ToJson();
    // An empty text means that no message is referred to, so referPayload stays null and nothing
    // is parsed.
    room.ReferMessage = "";
    auto m = ChatMessage::CreateChatMessage(room, "me@d");
    // For a room message "from" is the room and "to" is the local user passed in; the sender a@d
    // appears in neither.
    EXPECT_EQ(m.from, "room1@muc.d");
    EXPECT_EQ(m.to, "me@d");
    EXPECT_EQ(m.dbid, "5");
    EXPECT_EQ(m.tid, "0");
    EXPECT_EQ(m.timeStamp, 621355968000000000LL + 1700000000123LL * 10000);
    EXPECT_FALSE(m.referPayload);
    ASSERT_TRUE(m.payload);

    WsChatMessageContent priv = room;
    priv.ChatType = MsgType::PeerToPeer;
    priv.ReceiveJid = "b@d";
    m = ChatMessage::CreateChatMessage(priv, "me@d");
    // For a private message both ends come from the content itself, and the local user passed in
    // is not used.
    EXPECT_EQ(m.from, "a@d");
    EXPECT_EQ(m.to, "b@d");

    priv.Body = "{broken";
    m = ChatMessage::CreateChatMessage(priv, "me@d");
    EXPECT_EQ(m.messageType, MsgType::Invalid) << "a body that is not JSON gives the all-empty message";
    EXPECT_FALSE(m.from.has_value()) << "all-empty: every text absent";

    // A database row already has the message's form: its ids are texts, its ends are taken as they
    // stand, and its time of 42 is not converted.
    ChatMessageDataBaseModel row;
    row.Dbid = "12";
    row.Tid = "3";
    row.From = "a@d";
    row.To = "b@d";
    row.TimeStamp = 42;
    row.Body = room.Body;
    m = ChatMessage::CreateChatMessage(row);
    // The row was given no type by the test, and the message comes out as a private one.
    EXPECT_EQ(m.messageType, MsgType::PeerToPeer);
    EXPECT_EQ(m.dbid, "12");
    EXPECT_EQ(m.timeStamp, 42);
    // The body is still good here. A broken reference alone is enough to give the all-empty
    // message.
    row.ReferMessage = "[1";
    EXPECT_EQ(ChatMessage::CreateChatMessage(row).messageType, MsgType::Invalid);
}

TEST(ChatMessageModel, TextFormsNameTheEnumerationAndThePayloadType) {
    ChatMessage m;
    m.from = "a";
    m.to = "b";
    m.messageType = MsgType::PeerToGroup;
    m.payload = std::make_shared<Payload>();
    m.timeStamp = UnixMillisToTicks(0);
    const std::string text = m.ToString();
    // The expected text stops before the time's value, so its format is not tested. Absent texts
    // print as nothing, and a payload prints its type name instead of its content.
    EXPECT_NE(text.find("ChatMessage: from = a; to = b; tid = ; dbid = ; messageType = PeerToGroup; "
                        "payload = Zel.Chat.Payload; referPayload = ; timeStamp = "),
              std::string::npos)
        << text;
    auto session = SessionInfo::CreateSessionInfo(std::string("m"));
    EXPECT_FALSE(session->hasLatestMessage);
    const Json json = Json::parse(session->ToJson());
    // Takes the first two keys in written order, which works because ordered_json keeps the order
    // of the text; a plain nlohmann::json would sort them.
    EXPECT_EQ(std::vector<std::string>({json.begin().key(), std::next(json.begin()).key()}),
              (std::vector<std::string>{"latestMessage", "hasLatestMessage"}));
}

TEST(WsEnvelope, WireNamesMapBothWaysCaseInsensitively) {
    // Turns each number from -1 to 20 into its name and back, so two types sharing a name would
    // fail. The value 21, just past the range, is written as "unknown".
    for (int v = -1; v <= 20; ++v) {
        const auto type = static_cast<WsChatMessageType>(v);
        const std::string name = WsChatMessageNames::GetMessageNameWithType(type);
        EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithName(name), type) << name;
    }
    EXPECT_EQ(WsChatMessageNames::GetMessageNameWithType(static_cast<WsChatMessageType>(21)), "unknown");
    EXPECT_EQ(WsChatMessageNames::GetMessageNameWithType(WsChatMessageType::GetStrangerSwitch),
              "get_receive_stranger_chat_message_switch");
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithName("CHAT"), WsChatMessageType::Chat);
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithName("Notify"), WsChatMessageType::Notify);
    // A name outside the table gives UnKnown and no exception.
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithName("pong"), WsChatMessageType::UnKnown);
}

TEST(WsEnvelope, RequestsAreWrittenWithAllEightMembersInOrder) {
    ZelChatTest::ChatScope scope;
    WsChatMessage<std::string> ping;
    ping.Type = WsChatMessageType::Ping;
    ping.MessageId = "id1";
    ping.Content = "";
    // The game id is that of the SDK's start-up parameters ("" when there are none).
    EXPECT_EQ(ping.ToJson(),
              R"({"game_id":")" + WsChatMessageNames::CurrentGameId() +
                  R"(","type":"ping","msg_id":"id1","content":"","result":null,"success":false,)"
                  R"("err_code":0,"err_msg":null})");

    WsChatMessageContent c;
    c.ChatType = MsgType::Error;
    // The body is JSON text with escaped quotes of its own. It sits inside the record's text,
    // which sits inside the envelope, so each level has to escape and unescape it exactly.
    c.Body = R"({"a":"\"q\""})";
    WsChatMessage<WsChatMessageContent> chat;
    chat.Type = WsChatMessageType::Chat;
    chat.Content = c;
    const Json outer = Json::parse(chat.ToJson());
    ASSERT_TRUE(outer["content"].is_string()) << "a record travels as a JSON string";
    // Needs a second parse, because the first one yields the record only as a string.
    const Json inner = Json::parse(outer["content"].get<std::string>());
    EXPECT_EQ(inner["chat_type"], "") << "a chat type other than private or room is written empty";
    EXPECT_EQ(inner["body"], R"({"a":"\"q\""})");
    EXPECT_EQ(inner.begin().key(), "chat_type");
    auto back = WsChatMessage<WsChatMessageContent>::FromJson(chat.ToJson());
    ASSERT_TRUE(back.Content);
    EXPECT_EQ(back.Content->Body, c.Body);
    // The writer puts "result" as null, and a record envelope reads that as absent; a text
    // envelope would read it as an empty text.
    EXPECT_FALSE(back.Result);
}

TEST(WsEnvelope, ReadingRulesForNullEmptyAndMissingMembers) {
    // Text envelopes read JSON null as the empty text; a missing member stays absent.
    auto text = WsChatMessage<std::string>::FromJson(R"({"type":"chat_ack","msg_id":null,"result":null})");
    EXPECT_EQ(text.MessageId, std::optional<std::string>(""));
    EXPECT_EQ(text.Result, std::optional<std::string>(""));
    EXPECT_FALSE(text.Content);
    EXPECT_FALSE(text.ErrorMsg);
    EXPECT_EQ(text.Type, WsChatMessageType::ChatAck);

    for (const char* result : {R"("")", "null"}) {
        // For record envelopes the empty text and null both mean that there is no record. Neither
        // is an error.
        auto rec = WsChatMessage<WsPresenceMessageResult>::FromJson(
            std::string(R"({"type":"presence","result":)") + result + "}");
        EXPECT_FALSE(rec.Result) << result;
    }
    EXPECT_THROW(WsChatMessage<WsPresenceMessageResult>::FromJson(R"({"result":{"muc_jid":"r"}})"),
                 std::exception)
        << "a record sent as an object instead of a string cannot be read";
    // A dbid that is not a number makes the read throw; it is not replaced by 0.
    EXPECT_THROW(WsChatMessage<WsChatMessageContent>::FromJson(R"({"result":"{\"dbid\":\"x1\"}"})"),
                 std::exception);
    auto presence = WsChatMessage<WsPresenceMessageResult>::FromJson(
        R"({"result":"{\"muc_jid\":\"r\",\"affiliation\":\"admin\"}"})");
    // The test gives "admin", which the reader does not know, and it falls back to Member without
    // failing the read.
    EXPECT_EQ(presence.Result->affiliation, AffiliationType::Member) << "unknown affiliations read as member";
}

TEST(WsEnvelope, StickyNoticesNestThreeLevels) {
    auto payload = PayloadHelper::CreatePayload(
        PayloadHelper::CreateTextPayloadValue(std::string("pin"), std::nullopt), std::nullopt);
    // Built from the inside out. The payload is text in "body", this record becomes text in
    // "body_content", and the result becomes text in the envelope's "result".
    Json innerContent = {
        {"dbid", "77"}, {"message_speaker", "a@d"}, {"timestamp", 5}, {"body", payload->ToJson()}};
    Json result = {
        {"muc_jid", "r@muc"}, {"exist", true}, {"body_content", innerContent.dump()}, {"bodytype", "t"}};
    Json env = {{"type", "topping_notice_changed"}, {"result", result.dump()}};
    auto read = WsChatMessage<WsStickyAnnouncementResult>::FromJson(env.dump());
    ASSERT_TRUE(read.Result && read.Result->body_content);
    // The JSON key is "muc_jid", while the member it fills is RoomId.
    EXPECT_EQ(read.Result->RoomId, std::optional<std::string>("r@muc"));
    // Reading the envelope unpacks the two records but leaves the innermost body as text, so the
    // payload needs its own parse.
    auto notice = Payload::FromJson(*read.Result->body_content->body);
    EXPECT_EQ(notice->textPayloadValue->content, std::optional<std::string>("pin"));

    result["body_content"] = "";
    // The envelope holds a text copy of the result, so a change to the result has to be written
    // into it again.
    env["result"] = result.dump();
    EXPECT_FALSE(WsChatMessage<WsStickyAnnouncementResult>::FromJson(env.dump()).Result->body_content);

    // The notify body is a string holding the payload text; "" or null is no payload.
    for (const Json& body : {Json(""), Json(nullptr)}) {
        // Only the body varies between the two rounds; the record around it is valid, so the
        // result itself is present and can be looked into.
        Json notify = {{"from", "x"}, {"body", body}};
        Json n = {{"type", "notify"}, {"result", notify.dump()}};
        EXPECT_FALSE(WsChatMessage<WsNotifyResult>::FromJson(n.dump()).Result->body);
    }
}

TEST(WsEnvelope, QuickPreReadAndQueryIds) {
    // The pre-read takes just the type and the message id, and it ignores the case of the type as
    // well: "Ping" is found.
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithJson(R"({"type":"Ping","msg_id":"m"})"),
              std::make_pair(WsChatMessageType::Ping, std::string("m")));
    // Without a type the id is still returned, next to UnKnown.
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithJson(R"({"msg_id":"m"})"),
              std::make_pair(WsChatMessageType::UnKnown, std::string("m")));
    // Internal logging has to be on before the bad input is read, or the expected line might not
    // reach the capture. It is switched off again at the end so that later tests do not inherit
    // it.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    // Text that is not JSON gives UnKnown and an empty id; the failure shows only in the log.
    EXPECT_EQ(WsChatMessageNames::GetMessageTypeWithJson("<iq/>"),
              std::make_pair(WsChatMessageType::UnKnown, std::string()));
    EXPECT_TRUE(capture.Contains("WsChatMessage GetMessageTypeWithJson error "));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);

    // Declarators in one declaration are initialised from left to right, so a is drawn before b.
    const std::string a = WsQueryIds::NextQueryID(), b = WsQueryIds::NextQueryID();
    ASSERT_EQ(a.rfind("queryID", 0), 0u);
    // The prefix has seven letters, so substr(7) leaves the number. After "queryID41" the next id
    // must be "queryID42".
    EXPECT_EQ(std::stoll(b.substr(7)), std::stoll(a.substr(7)) + 1);
}

}  // namespace
