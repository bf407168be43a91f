// The chat back end's XMPP extensions: every query as the exact XML text that goes on the
// wire, the answers read through the registered classes, and the readers of the extra
// message attributes on absent, empty and odd values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Text/DateTime.hpp"
#include "sdk/chat/Xmpp/XmppExtensions.hpp"

namespace {

using namespace Zel::Chat::Xmpp;
using Engine::DateTime;
using Engine::DateTimeKind;

constexpr const char* kForm = "<x xmlns=\"jabber:x:data\" type=\"submit\">";
constexpr const char* kMamType =
    "<field var=\"FORM_TYPE\" type=\"hidden\"><value>urn:xmpp:mam:2</value></field>";
const std::string kUser = "gateway2|g1|c1@chat.local";
const std::string kReserved = "reserved|system@chat.local";

TEST(XmppExtensionElements, QueriesHaveTheirExactWireForm) {
    const DateTime when(2024, 5, 6, 7, 8, 9, 123, DateTimeKind::Utc);
    struct Case {
        const char* what;
        std::shared_ptr<XmppElement> built;
        std::string xml;
    } cases[] = {
        {"archive before a time",
         MamExtensions::CreateQueryArchiveIq(kUser, when, false, 20, "queryID0", "s1"),
         std::string("<iq xmlns=\"jabber:client\" type=\"set\" id=\"s1\"><query xmlns=\"urn:xmpp:mam:2\" "
                     "queryid=\"queryID0\">") +
             kForm + kMamType + "<field var=\"with\"><value>" + kUser +
             "</value></field><field var=\"end\"><value>2024-05-06T07:08:09.123Z</value></field></x>"
             "<set xmlns=\"http://jabber.org/protocol/rsm\"><max>20</max><before/></set></query></iq>"},
        {"archive after a time, reserved partner",
         MamExtensions::CreateQueryArchiveIq(kReserved, when, true, 5, "queryID1", "s2"),
         std::string("<iq xmlns=\"jabber:client\" type=\"set\" id=\"s2\" to=\"") + kReserved +
             "\"><query xmlns=\"urn:xmpp:mam:2\" queryid=\"queryID1\">" + kForm + kMamType +
             "<field var=\"start\"><value>2024-05-06T07:08:09.123Z</value></field></x>"
             "<set xmlns=\"http://jabber.org/protocol/rsm\"><max>5</max></set></query></iq>"},
        {"archive after a message", MamExtensions::CreateQueryArchiveIq(kUser, "m9", true, 3, "q", "s3"),
         std::string("<iq xmlns=\"jabber:client\" type=\"set\" id=\"s3\"><query xmlns=\"urn:xmpp:mam:2\" "
                     "queryid=\"q\">") +
             kForm + kMamType + "<field var=\"with\"><value>" + kUser +
             "</value></field></x><set xmlns=\"http://jabber.org/protocol/rsm\"><max>3</max><after>m9</after>"
             "</set></query></iq>"},
        {"archive before a message, reserved partner",
         MamExtensions::CreateQueryArchiveIq(kReserved, "m9", false, 3, "q", "s4"),
         std::string("<iq xmlns=\"jabber:client\" type=\"set\" id=\"s4\" to=\"") + kReserved +
             "\"><query xmlns=\"urn:xmpp:mam:2\" queryid=\"q\">" + kForm + kMamType +
             "</x><set "
             "xmlns=\"http://jabber.org/protocol/rsm\"><max>3</max><before>m9</before></set></query></iq>"},
        {"reply chain",
         MamExtensions::CreateQueryArchiveReply("me@chat.local", kUser, "77", 10, 20, "queryID2", "s5"),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"s5\" from=\"me@chat.local\" to=\"me@chat.local\">"
         "<query xmlns=\"urn:xmpp:mam:2:reply\" queryid=\"queryID2\"><x xmlns=\"jabber:x:data\" "
         "type=\"submit\">"
         "<field var=\"FORM_TYPE\" type=\"hidden\"><value>urn:xmpp:mam:2:reply</value></field>"
         "<field var=\"with\"><value>77</value></field></x><set xmlns=\"http://jabber.org/protocol/rsm\">"
         "<max>20</max><offset>10</offset></set></query></iq>"},
        {"sticky notice",
         MamExtensions::CreateQueryStickyAnnouncementIq("r1@muc.chat.local", "me@chat.local", "s6"),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"s6\" from=\"me@chat.local\" to=\"r1@muc.chat.local\">"
         "<query xmlns=\"urn:xmpp:toping_notice\"/></iq>"},
        {"stranger switch read", MamExtensions::CreateQueryStrangerSwitchIq("me@chat.local", "s7"),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"s7\" from=\"me@chat.local\" to=\"me@chat.local\">"
         "<query xmlns=\"urn:xmpp:get:user:switch\"/></iq>"},
        {"stranger switch change", MamExtensions::CreateSetStrangerSwitchIq("me@chat.local", "s8", false),
         "<iq xmlns=\"jabber:client\" to=\"me@chat.local\" from=\"me@chat.local\" type=\"set\" id=\"s8\">"
         "<set xmlns=\"urn:xmpp:set:user:switch\"><switch><name>receive_stranger_chat_message</name>"
         "<value>false</value></switch></set></iq>"},
        {"session list, callback form", MamExtensions::CreateGetPrivateSessionListIq("s9", "me@chat.local"),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"s9\" from=\"me@chat.local\">"
         "<query xmlns=\"urn:xmpp:get:session:list\" queryid=\"queryID0\" type=\"private_chat\"/></iq>"},
        {"session list, awaited form", MamExtensions::CreateGetSessionsListIq("me@chat.local"),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"GetSessionsListAsync\" from=\"me@chat.local\">"
         "<query xmlns=\"urn:xmpp:get:session:list\" type=\"private_chat\" queryid=\"id\"/></iq>"},
        {"session delete, callback form",
         MamExtensions::CreateDeletePrivateSession("s10", "me@chat.local", {"a", "b"}),
         "<iq xmlns=\"jabber:client\" type=\"set\" id=\"s10\" from=\"me@chat.local\">"
         "<delete xmlns=\"urn:xmpp:delete:private:chat:session\" "
         "type=\"private_chat\"><user>a</user><user>b</user>"
         "</delete></iq>"},
        {"session delete, awaited form", MamExtensions::CreateDeleteSessionIq("me@chat.local", {"a"}),
         "<iq xmlns=\"jabber:client\" type=\"delete\" id=\"DeleteSessionAsync\" from=\"me@chat.local\">"
         "<delete xmlns=\"urn:xmpp:delete:private:chat:session\"><user>a</user></delete></iq>"},
        {"session upload", MamExtensions::CreateUploadPrivateSessionsIq("me@chat.local/r", {"a"}),
         "<iq xmlns=\"jabber:client\" type=\"set\" id=\"UploadPrivateSessionsAsync\" "
         "from=\"me@chat.local/r\">"
         "<sync xmlns=\"urn:xmpp:sync:private:chat:session\"><user>a</user></sync></iq>"},
        {"private history", MamExtensions::CreateQueryPrivateHistoryIq("0", 20, "s11"),
         "<iq xmlns=\"jabber:client\" type=\"set\" id=\"s11\"><query xmlns=\"urn:xmpp:private:chat\" "
         "start=\"0\" "
         "count=\"20\"/></iq>"},
        {"clear acknowledgement", MamExtensions::CreateClearPrivateChatAck(),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"clear_private_chat_ack\" to=\"\" from=\"\"/>"},
        {"read blacklist", MamExtensions::CreateCustomListIq(CustomListOp::GetBlacked, "me@chat.local", {}),
         "<iq xmlns=\"jabber:client\" type=\"get\" id=\"GetBlackedUsersAsync\" from=\"me@chat.local\">"
         "<query xmlns=\"urn:xmpp:get:private:chat:blacklist\"/></iq>"},
        {"add to blacklist, empty",
         MamExtensions::CreateCustomListIq(CustomListOp::AddBlack, "me@chat.local", {}),
         "<iq xmlns=\"jabber:client\" type=\"set\" id=\"AddBlackUsersAsync\" from=\"me@chat.local\">"
         "<add xmlns=\"urn:xmpp:add:private:chat:blacklist\"/></iq>"},
        {"remove from blacklist",
         MamExtensions::CreateCustomListIq(CustomListOp::DeleteBlack, "me@chat.local", {"u"}),
         "<iq xmlns=\"jabber:client\" type=\"delete\" id=\"DeleteBlackUsersAsync\" from=\"me@chat.local\">"
         "<delete xmlns=\"urn:xmpp:delete:private:chat:blacklist\"><user>u</user></delete></iq>"},
        {"empty the blacklist",
         MamExtensions::CreateCustomListIq(CustomListOp::CleanBlack, "me@chat.local", {}),
         "<iq xmlns=\"jabber:client\" type=\"clear\" id=\"CleanBlackUsersAsync\" from=\"me@chat.local\">"
         "<clear xmlns=\"urn:xmpp:clear:private:chat:blacklist\"/></iq>"},
        {"add contacts",
         MamExtensions::CreateCustomListIq(CustomListOp::AddFriends, "me@chat.local", {"u", "v"}),
         "<iq xmlns=\"jabber:client\" type=\"set\" id=\"AddFriendsAsync\" from=\"me@chat.local\" "
         "to=\"me@chat.local\"><add xmlns=\"urn:xmpp:add:private:chat:contact\"><user>u</user><user>v</user>"
         "</add></iq>"},
        {"empty the contacts",
         MamExtensions::CreateCustomListIq(CustomListOp::CleanFriends, "me@chat.local", {}),
         "<iq xmlns=\"jabber:client\" type=\"clear\" id=\"CleanFriendsAsync\" from=\"me@chat.local\">"
         "<clear xmlns=\"urn:xmpp:clear:private:chat:contact\"/></iq>"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.built) << c.what;
        EXPECT_EQ(c.built->ToXml(), c.xml) << c.what;
        // Read back, the text gives the same element classes and the same text.
        auto back = XmppElement::FromXml(c.xml);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->ToXml(), c.xml) << c.what;
    }
}

TEST(XmppExtensionElements, ArchiveTimesAreSentFromTheirClockFieldsUnconverted) {
    // The time field is the given clock fields, as the JSON path's timestamp is: a local
    // time is not converted to UTC first.
    setenv("TZ", "UTC-3", 1);
    tzset();
    DateTime local(2024, 5, 6, 10, 0, 0, 0, DateTimeKind::Local);
    auto iq = MamExtensions::CreateQueryArchiveIq(kUser, local, true, 1, "q", "s");
    unsetenv("TZ");
    tzset();
    EXPECT_NE(iq->ToXml().find("<value>2024-05-06T10:00:00.000Z</value>"), std::string::npos) << iq->ToXml();
}

TEST(XmppExtensionElements, AnswersArriveAsTheirClasses) {
    auto item = As<Message>(XmppElement::FromXml(
        "<message id='w' message_sub_type='st'><result xmlns='urn:xmpp:mam:2:reply' queryid='queryID3' "
        "id='H1'>"
        "<forwarded xmlns='urn:xmpp:forward:0'><delay xmlns='urn:xmpp:delay' stamp='2024-01-01T00:00:00Z'/>"
        "<message xmlns='jabber:client' type='groupchat' from='r@muc.x/n' dbid='5/x' "
        "tid='0'><body>{}</body></message>"
        "</forwarded></result></message>"));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->TypedChild<Result>()) << "a reply result is no archive result";
    auto reply = item->TypedChild<ReplyResult>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->queryid(), "queryID3");
    EXPECT_EQ(reply->ID(), "H1");
    auto inner = reply->ForwardedElement()->MessageElement();
    ASSERT_TRUE(inner);
    EXPECT_EQ(ReadDbid(*inner), "5");
    EXPECT_TRUE(IsNoThread(ReadTid(*inner)));

    auto sticky = As<Message>(XmppElement::FromXml(
        "<message id='topping_notice_changed'><result xmlns='urn:xmpp:toping_notice'><exist>true</exist>"
        "<body>{\"a\":1}</body></result></message>"));
    ASSERT_TRUE(sticky && sticky->TypedChild<StickyAnnouncementResult>());
    EXPECT_EQ(sticky->TypedChild<StickyAnnouncementResult>()->Exist(), "true");
    EXPECT_EQ(sticky->TypedChild<StickyAnnouncementResult>()->Body(), "{\"a\":1}");

    auto history = As<Message>(XmppElement::FromXml(
        "<message id='p1' finished='true'><result xmlns='urn:xmpp:private:chat'>"
        "<message xmlns='jabber:client' dbid='1'><timestamp>2024-01-01T00:00:00.000Z</timestamp></message>"
        "<message xmlns='jabber:client' dbid='2'><timestamp>soon</timestamp></message></result></message>"));
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->Finished());
    auto page = history->TypedChild<PrivateHistoryResult>();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Messages().size(), 2u);
    EXPECT_EQ(page->Messages()[0]->TimeStamp(), DateTime(2024, 1, 1, DateTimeKind::Utc).Ticks());
    EXPECT_EQ(page->Messages()[1]->TimeStamp(), 0) << "an unreadable time stamp is the earliest date";

    auto sessions = As<Iq>(XmppElement::FromXml(
        "<iq type='result' id='GetSessionsListAsync'><sessionlist xmlns='urn:xmpp:get:session:list'>"
        "<private_chat><user>a@x</user><user>b@x</user></private_chat><private_chat><user>c@x</user>"
        "</private_chat></sessionlist></iq>"));
    ASSERT_TRUE(sessions);
    auto read = MamExtensions::ReadSessionList(*sessions);
    EXPECT_EQ(read.users, (std::vector<std::string>{"a@x", "b@x", "c@x"}));
    EXPECT_FALSE(read.error);
    auto failed = As<Iq>(XmppElement::FromXml(
        "<iq type='result'><error xmlns='urn:xmpp:get:session:list'>no sessions</error></iq>"));
    EXPECT_EQ(MamExtensions::ReadSessionList(*failed).error, "no sessions");
}

TEST(XmppExtensionElements, StrangerSwitchAnswersReadByTheirElementsOnly) {
    struct Case {
        const char* answer;
        bool success, isOn;
        std::optional<std::string> message;
    } reads[] = {
        {"<iq type='result'><result "
         "xmlns='urn:xmpp:get:user:switch'><switch><name>n</name><value>true</value>"
         "</switch></result></iq>",
         true, true, "success"},
        {"<iq type='result'><result xmlns='urn:xmpp:get:user:switch'><switch><value>True</value></switch>"
         "</result></iq>",
         true, false, "success"},
        {"<iq type='result'><result xmlns='urn:xmpp:get:user:switch'/></iq>", true, false, "success"},
        {"<iq type='error'><error "
         "xmlns='urn:xmpp:get:user:switch'><error_info>denied</error_info></error></iq>",
         false, false, "denied"},
        {"<iq type='error'><error xmlns='urn:xmpp:get:user:switch'/></iq>", false, false, std::nullopt},
        // A standard stanza error is not the back end's error: the read succeeds, off.
        {"<iq type='error'><error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "</error></iq>",
         true, false, "success"},
    };
    for (const auto& c : reads) {
        auto iq = As<Iq>(XmppElement::FromXml(c.answer));
        ASSERT_TRUE(iq) << c.answer;
        auto read = ReadStrangerSwitch(*iq);
        EXPECT_EQ(read.success, c.success) << c.answer;
        EXPECT_EQ(read.isOn, c.isOn) << c.answer;
        EXPECT_EQ(read.message, c.message) << c.answer;
    }

    struct SetCase {
        const char* answer;
        bool requested, success, isOn;
        std::optional<std::string> message;
    } sets[] = {
        {"<iq type='result'><set xmlns='urn:xmpp:set:user:switch'><info>saved</info></set></iq>", true, true,
         true, "saved"},
        {"<iq type='result'><set xmlns='urn:xmpp:set:user:switch'/></iq>", false, true, false, std::nullopt},
        {"<iq type='result'/>", true, true, false, "success"},
        {"<iq type='error'><error "
         "xmlns='urn:xmpp:set:user:switch'><error_info>x</error_info><info>busy</info>"
         "</error></iq>",
         true, false, false, "busy"},
        {"<iq type='error'><error xmlns='urn:xmpp:set:user:switch'><error_info>x</error_info></error></iq>",
         true, false, false, std::nullopt},
    };
    for (const auto& c : sets) {
        auto iq = As<Iq>(XmppElement::FromXml(c.answer));
        ASSERT_TRUE(iq) << c.answer;
        auto read = ReadSetStrangerSwitch(*iq, c.requested);
        EXPECT_EQ(read.success, c.success) << c.answer;
        EXPECT_EQ(read.isOn, c.isOn) << c.answer;
        EXPECT_EQ(read.message, c.message) << c.answer;
    }
}

TEST(XmppExtensionElements, MessageAttributesReadWithTheirDefaults) {
    const int64_t received = 123456789;
    const int64_t epoch = DateTime::UnixEpochTicks;
    struct Case {
        const char* attributes;
        int64_t publishTime;
        std::optional<std::string> dbid, tid;
        bool noThread;
    } cases[] = {
        {"", received, std::nullopt, std::nullopt, true},
        {" message_publish_time='' dbid='' tid=''", received, "", "", true},
        {" message_publish_time='1000' dbid='9/res' tid='0'", epoch + 1000 * 10'000, "9", "0", true},
        {" message_publish_time='0012' tid='4'", epoch + 12 * 10'000, std::nullopt, "4", false},
        {" message_publish_time='12a'", received, std::nullopt, std::nullopt, true},
        {" message_publish_time='-5'", received, std::nullopt, std::nullopt, true},
        {" message_publish_time='99999999999999999999'", received, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::string xml = std::string("<message") + c.attributes + "/>";
        auto message = As<Message>(XmppElement::FromXml(xml));
        ASSERT_TRUE(message) << xml;
        EXPECT_EQ(ReadPublishTime(*message, received), c.publishTime) << xml;
        EXPECT_EQ(ReadDbid(*message), c.dbid) << xml;
        EXPECT_EQ(ReadTid(*message), c.tid) << xml;
        EXPECT_EQ(IsNoThread(ReadTid(*message)), c.noThread) << xml;
        EXPECT_EQ(message->BundleId(), "") << xml;
        EXPECT_EQ(message->MessageSubType(), "") << xml;
        EXPECT_FALSE(message->Finished()) << xml;
    }
    auto odd = As<Message>(XmppElement::FromXml("<message finished='TRUE'/>"));
    EXPECT_FALSE(odd->Finished()) << "only the exact text marks the last page";

    Message written;
    written.SetTimeStamp(DateTime(2024, 2, 3, 4, 5, 6, 7, DateTimeKind::Utc).Ticks());
    EXPECT_EQ(written.ChildText("timestamp"), "2024-02-03T04:05:06.007Z");
}

TEST(XmppExtensionElements, IqTypesIncludeDeleteAndClear) {
    EXPECT_EQ(static_cast<int>(IqType::Delete), 4);
    EXPECT_EQ(static_cast<int>(IqType::Clear), 5);
    for (IqType type :
         {IqType::Get, IqType::Set, IqType::Result, IqType::Error, IqType::Delete, IqType::Clear}) {
        EXPECT_EQ(ParseIqType(IqTypeName(type)), type);
    }
    EXPECT_FALSE(ParseIqType("Delete"));
    auto iq = As<Iq>(XmppElement::FromXml("<iq type='clear'/>"));
    ASSERT_TRUE(iq);
    EXPECT_EQ(iq->Type(), IqType::Clear);
}

}  // namespace
