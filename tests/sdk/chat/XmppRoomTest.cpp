// Room stanzas of the XMPP transport, the ping-id reader and the traffic log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "sdk/chat/Xmpp/XmppRoom.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace {

using Zel::Chat::ConnectionHandler;
using Zel::Chat::MucExtensions;
using Zel::Chat::MucRole;
using Zel::Chat::Xmpp::XmppElement;

// The stanza's XML read back, so that checks do not depend on attribute quoting.
std::shared_ptr<XmppElement> Parse(const std::string& xml) {
    auto element = XmppElement::FromXml(xml);
    // The failed check prints the text and null still goes back, as gtest's fatal checks do not
    // fit a function that returns a value.
    EXPECT_TRUE(element) << xml;
    return element;
}

TEST(XmppRoom, EnterStanzaCarriesIdNicknamePasswordAndHistoryAsAsked) {
    struct Case {
        const char* name;
        std::string room;
        // No value and an empty string are different requests: the first leaves the password
        // element out, the second sends it empty.
        std::optional<std::string> password;
        bool disableHistory;
        bool explicitHistory;
        const char* to;
        bool hasPassword;
        const char* historyAttribute;  // "" = no history child
    };
    const std::vector<Case> cases = {
        {"no password", "r1@muc.zelchat", std::nullopt, true, false, "r1@muc.zelchat/me", false, "maxchars"},
        {"empty password", "r1@muc.zelchat", std::string(), true, false, "r1@muc.zelchat/me", true,
         "maxchars"},
        {"resource replaced", "r1@muc.zelchat/other", std::string("pw"), false, false, "r1@muc.zelchat/me",
         true, ""},
        {"explicit history wins", "r1@muc.zelchat", std::nullopt, true, true, "r1@muc.zelchat/me", false,
         "maxstanzas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Zel::Chat::Xmpp::XmppElementPtr history;
        if (c.explicitHistory) {
            history = std::make_shared<XmppElement>(Zel::Chat::MucNamespace, "history");
            history->SetAttribute("maxstanzas", "5");
        }
        auto presence =
            MucExtensions::CreateEnterRoomStanza("id-1", c.room, "me", c.password, c.disableHistory, history);
        auto parsed = Parse(presence->ToXml());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Name(), "presence");
        // A presence without a type means available in XMPP, which is what entering a room needs;
        // leaving uses unavailable.
        EXPECT_FALSE(parsed->HasAttribute("type"));
        EXPECT_EQ(parsed->GetAttribute("to"), c.to);
        EXPECT_EQ(parsed->GetAttribute("id"), "id-1");
        auto x = parsed->FirstChild(Zel::Chat::MucNamespace, "x");
        ASSERT_TRUE(x);
        EXPECT_EQ(x->Namespace(), Zel::Chat::MucNamespace);
        auto password = x->FirstChild("password");
        EXPECT_EQ(static_cast<bool>(password), c.hasPassword);
        if (password) {
            // No row uses "?" as a password, so a password element that was not asked for fails
            // this comparison as well.
            EXPECT_EQ(password->Text(), c.password.value_or("?"));
        }
        auto historyChild = x->FirstChild("history");
        EXPECT_EQ(static_cast<bool>(historyChild), std::string(c.historyAttribute) != "");
        if (historyChild) {
            // One attribute exactly: with explicit history the maxchars limit must not be mixed
            // into the caller's element.
            EXPECT_EQ(historyChild->Attributes().size(), 1u);
            EXPECT_TRUE(historyChild->HasAttribute(c.historyAttribute));
        }
    }
}

TEST(XmppRoom, ExitMemberListSubjectAndRoleStanzas) {
    // The resource x gives way to the nickname me here too; the room knows the occupant by that
    // address.
    auto leave = Parse(MucExtensions::CreateLeaveRoomStanza("id-2", "r1@muc.zelchat/x", "me")->ToXml());
    EXPECT_EQ(leave->GetAttribute("type"), "unavailable");
    EXPECT_EQ(leave->GetAttribute("to"), "r1@muc.zelchat/me");
    EXPECT_EQ(leave->GetAttribute("id"), "id-2");
    EXPECT_FALSE(leave->HasChildren());

    auto members = Parse(MucExtensions::CreateGetMucRoomMemberIq("r1@muc.zelchat", "id-3")->ToXml());
    EXPECT_EQ(members->Name(), "iq");
    EXPECT_EQ(members->GetAttribute("type"), "get");
    EXPECT_EQ(members->GetAttribute("to"), "r1@muc.zelchat");
    auto query = members->FirstChild(Zel::Chat::MucAdminNamespace, "query");
    ASSERT_TRUE(query);
    ASSERT_EQ(query->Children().size(), 1u);
    EXPECT_EQ(query->Children()[0]->GetAttribute("affiliation"), "member");

    auto subject = Parse(MucExtensions::CreateChangeMucRoomTitle("r1@muc.zelchat", "id-4", "Topic")->ToXml());
    EXPECT_EQ(subject->Name(), "message");
    EXPECT_EQ(subject->GetAttribute("type"), "groupchat");
    EXPECT_EQ(subject->ChildText("subject"), "Topic");
    EXPECT_EQ(subject->GetAttribute("id"), "id-4");

    // None has to be written out as the word none; in multi-user chat that value takes an
    // occupant's role away, and a missing attribute would not say so.
    const std::vector<std::pair<MucRole, const char*>> roles = {{MucRole::None, "none"},
                                                                {MucRole::Moderator, "moderator"},
                                                                {MucRole::Participant, "participant"},
                                                                {MucRole::Visitor, "visitor"}};
    for (const auto& [role, name] : roles) {
        auto iq = Parse(MucExtensions::CreateChangeRoleIq("r1@muc.zelchat", "id-5", "bob", role)->ToXml());
        EXPECT_EQ(iq->GetAttribute("type"), "set");
        auto item = iq->FirstChild(Zel::Chat::MucAdminNamespace, "query")->FirstChild("item");
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetAttribute("nick"), "bob");
        EXPECT_EQ(item->GetAttribute("role"), name);
    }
}

TEST(XmppRoom, PingIdOnlyFromAGetIqCarryingThePing) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Engine::LogCapture capture;
    // The four rows after the first each break one condition: the type is not get, the id is
    // missing, the ping has another namespace, the stanza is no iq. Empty text and broken XML also
    // give an empty id, so a caller gets "" for nothing to answer and no exception.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<iq type='get' id='p1' to='zelchat'><ping xmlns='urn:xmpp:ping'/></iq>", "p1"},
        {"<iq type='result' id='p2'><ping xmlns='urn:xmpp:ping'/></iq>", ""},
        {"<iq type='get'><ping xmlns='urn:xmpp:ping'/></iq>", ""},
        {"<iq type='get' id='p3'><ping xmlns='urn:xmpp:other'/></iq>", ""},
        {"<message type='get' id='p4'><ping xmlns='urn:xmpp:ping'/></message>", ""},
        {"", ""},
        {"not xml <", ""},
    };
    for (const auto& [xml, id] : cases) EXPECT_EQ(ConnectionHandler::ParseIqForPingID(xml), id) << xml;
    // A parsing failure is swallowed but logged, which is why logging is switched on first.
    EXPECT_TRUE(capture.Contains("ParseIQForPingID Exception: "));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
}

TEST(XmppRoom, TrafficLogHidesTheAuthenticationExchangeAndThePassword) {
    const ConnectionHandler handler("s3cret-Token");
    // The authentication elements are dropped whole and leave the bare label; the sasl:success row
    // shows that a namespace prefix makes no difference. Other traffic is logged as it is, except
    // that the password given to the constructor becomes ***, with the text around it kept, as in
    // "my ***".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AHVzZXIAczNjcmV0</auth>",
         "SEND: "},
        {"<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>cj1h</challenge>", "SEND: "},
        {"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1i</response>", "SEND: "},
        {"<sasl:success xmlns:sasl='urn:ietf:params:xml:ns:xmpp-sasl'>dj01</sasl:success>", "SEND: "},
        {"<message><body>hi</body></message>", "SEND: <message><body>hi</body></message>"},
        {"<message><body>my s3cret-Token</body></message>", "SEND: <message><body>my ***</body></message>"},
        {"", "SEND: "},
    };
    for (const auto& [chunk, line] : cases) EXPECT_EQ(handler.Format("SEND", chunk), line) << chunk;
}

}  // namespace
