// The XMPP element model: XML text and libstrophe stanzas in and out, namespaces resolved
// and written only where they change, registered classes for known elements, and the
// caps on outside XML.

#include <gtest/gtest.h>
#include <strophe.h>

#include <memory>
#include <string>

#include "sdk/chat/Xmpp/XmppElement.hpp"
#include "sdk/chat/Xmpp/XmppStanza.hpp"

namespace {

using namespace Zel::Chat::Xmpp;

constexpr const char* kArchiveItem =
    "<message xmlns=\"jabber:client\" id=\"w1\" message_sub_type=\"sub\">"
    "<result xmlns=\"urn:xmpp:mam:2\" queryid=\"queryID0\" id=\"A1\">"
    "<forwarded xmlns=\"urn:xmpp:forward:0\">"
    "<delay xmlns=\"urn:xmpp:delay\" stamp=\"2024-05-06T07:08:09.123Z\"/>"
    "<message xmlns=\"jabber:client\" from=\"a@x/r\" to=\"b@x\" type=\"chat\" dbid=\"12\">"
    "<body>{&quot;k&quot;:&quot;&lt;&amp;&gt;&apos;&quot;}</body></message>"
    "</forwarded></result></message>";

TEST(XmppElement, XmlTextRoundTripsWithNamespacesOnlyWhereTheyChange) {
    auto root = XmppElement::FromXml(kArchiveItem);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ToXml(), kArchiveItem);

    auto message = As<Message>(root);
    ASSERT_TRUE(message) << "the factory makes a message of the client namespace a Message";
    EXPECT_EQ(message->Id(), "w1");
    EXPECT_EQ(message->MessageSubType(), "sub");
    auto result = message->FirstChild("urn:xmpp:mam:2", "result");
    ASSERT_TRUE(result);
    auto forwarded = result->TypedChild<Forwarded>();
    ASSERT_TRUE(forwarded);
    ASSERT_TRUE(forwarded->DelayElement());
    auto inner = forwarded->MessageElement();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Body(), R"({"k":"<&>'"})");
    EXPECT_EQ(inner->Dbid(), "12");
    EXPECT_EQ(inner->Tid(), std::nullopt);
    EXPECT_EQ(BareAddress(*inner->From()), "a@x");
}

TEST(XmppElement, PrefixesAndInheritedNamespacesResolve) {
    // A prefixed child, a default namespace inherited two levels down, and xml:lang kept.
    auto root = XmppElement::FromXml(
        "<iq type='result' xmlns:p='jabber:iq:privacy'><p:query><p:list name='mutelist'>"
        "<p:item order='1' value='v'/></p:list></p:query><note xml:lang='en'>t</note></iq>");
    ASSERT_TRUE(root);
    auto iq = As<Iq>(root);
    ASSERT_TRUE(iq) << "an unprefixed root takes the default namespace";
    EXPECT_EQ(iq->Type(), IqType::Result);
    auto query = iq->TypedChild<PrivacyQuery>();
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->FirstList());
    ASSERT_EQ(query->FirstList()->Items().size(), 1u);
    EXPECT_EQ(query->FirstList()->Items()[0]->GetAttribute("order"), "1");
    auto note = iq->FirstChild("note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->GetAttribute("xml:lang"), "en");
    // Written back, the prefix becomes a default declaration with the same meaning.
    EXPECT_EQ(iq->ToXml(),
              "<iq xmlns=\"jabber:client\" type=\"result\"><query xmlns=\"jabber:iq:privacy\">"
              "<list name=\"mutelist\"><item order=\"1\" value=\"v\"/></list></query>"
              "<note xml:lang=\"en\">t</note></iq>");
}

TEST(XmppElement, StropheStanzasConvertBothWays) {
    xmpp_initialize();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    ASSERT_TRUE(ctx);

    auto parsed = XmppElement::FromXml(kArchiveItem);
    ASSERT_TRUE(parsed);
    xmpp_stanza_t* stanza = parsed->ToStanza(ctx);
    ASSERT_TRUE(stanza);
    char* buffer = nullptr;
    size_t length = 0;
    ASSERT_EQ(xmpp_stanza_to_text(stanza, &buffer, &length), XMPP_EOK);
    std::string text(buffer, length);
    xmpp_free(ctx, buffer);

    // libstrophe's own parser reads our text back; we read its stanza back.
    xmpp_stanza_t* reparsed = xmpp_stanza_new_from_string(ctx, text.c_str());
    ASSERT_TRUE(reparsed) << text;
    auto back = XmppElement::FromStanza(reparsed);
    ASSERT_TRUE(back);
    auto message = As<Message>(back);
    ASSERT_TRUE(message);
    auto result = message->FirstChild("urn:xmpp:mam:2", "result");
    ASSERT_TRUE(result);
    auto inner =
        result->TypedChild<Forwarded>() ? result->TypedChild<Forwarded>()->MessageElement() : nullptr;
    ASSERT_TRUE(inner) << "children without own declaration inherit the parent's namespace";
    EXPECT_EQ(inner->Body(), R"({"k":"<&>'"})");
    EXPECT_EQ(result->GetAttribute("queryid"), "queryID0");

    xmpp_stanza_release(reparsed);
    xmpp_stanza_release(stanza);
    xmpp_ctx_free(ctx);
    xmpp_shutdown();
}

TEST(XmppElement, AttributesAndChildTextsFollowTheWriteRules) {
    Message message;
    message.SetDbid(std::string());
    message.SetTid(std::string("7"));
    message.SetTid(std::nullopt);
    EXPECT_EQ(message.Dbid(), "") << "empty text keeps an empty attribute";
    EXPECT_FALSE(message.HasAttribute("tid")) << "an absent value removes it";

    message.SetReferMessage(std::string("first"));
    message.SetBody(std::string("b"));
    message.SetReferMessage(std::string("second"));
    EXPECT_EQ(message.ToXml(),
              "<message xmlns=\"jabber:client\" dbid=\"\"><refer_message>second</refer_message>"
              "<body>b</body></message>")
        << "children keep the order of their first write and are overwritten in place";
    message.SetBody(std::nullopt);
    EXPECT_FALSE(message.Body());

    // A root without namespace says so, or it would read back in the client namespace.
    auto bare = XmppElement::FromXml("<a xmlns=''><b/></a>");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->ToXml(), "<a xmlns=\"\"><b/></a>");
    EXPECT_EQ(XmppElement::FromXml(bare->ToXml())->Namespace(), "");

    // White space a parser would normalise survives a trip through the text.
    message.SetBody(std::string("line1\r\nline2\t<&>"));
    message.SetAttribute("message_sub_type", std::string("a\tb\nc\rd\"'"));
    auto back = As<Message>(XmppElement::FromXml(message.ToXml()));
    ASSERT_TRUE(back) << message.ToXml();
    EXPECT_EQ(back->Body(), "line1\r\nline2\t<&>");
    EXPECT_EQ(back->MessageSubType(), "a\tb\nc\rd\"'");
}

TEST(XmppElement, OutsideXmlIsBounded) {
    std::string deep;
    for (size_t i = 0; i < MaxXmlDepth + 1; ++i) {
        deep += "<a>";
    }
    for (size_t i = 0; i < MaxXmlDepth + 1; ++i) {
        deep += "</a>";
    }
    std::string atCap = deep.substr(3, deep.size() - 7);

    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {"<a><b></a>", false},
        {"<a/><b/>", false},
        {"text<a/>", false},
        {"<a/>text", false},
        {"", false},
        {"<p:a/>", false},
        {"<p:a:b xmlns:p='x'/>", false},
        {"<p: xmlns:p='x'/>", false},
        {deep, false},
        {atCap, true},
        {"<a>" + std::string(MaxXmlTextSize, 'x') + "</a>", false},
        {"<?xml version='1.0'?><a/>", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmppElement::FromXml(c.text) != nullptr, c.accepted) << c.text.substr(0, 60);
    }

    xmpp_initialize();
    xmpp_ctx_t* ctx = xmpp_ctx_new(nullptr, nullptr);
    xmpp_stanza_t* stanza = xmpp_stanza_new_from_string(ctx, deep.c_str());
    ASSERT_TRUE(stanza);
    EXPECT_FALSE(XmppElement::FromStanza(stanza)) << "stanzas from the server have the same depth cap";
    xmpp_stanza_release(stanza);
    xmpp_ctx_free(ctx);
    xmpp_shutdown();
}

TEST(XmppElement, DateTimesReadInUtc) {
    struct Case {
        const char* text;
        std::optional<int64_t> unixMillis;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2024-05-06T07:08:09.123Z", 1714979289123},
        {"2024-05-06T09:08:09.123+02:00", 1714979289123},
        {"2024-05-06T07:08:09.1234567", 1714979289123},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto ticks = ParseXmppDateTime(c.text);
        if (!c.unixMillis) {
            EXPECT_FALSE(ticks) << c.text;
        } else {
            ASSERT_TRUE(ticks) << c.text;
            EXPECT_EQ((*ticks - 621'355'968'000'000'000) / 10'000, *c.unixMillis) << c.text;
        }
    }
}

}  // namespace
