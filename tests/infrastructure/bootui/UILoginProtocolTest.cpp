// The user-agreement window: the link rewriting of the agreement text, and the window in its
// consent and view-only modes on the window framework with a served template.
#include <gtest/gtest.h>
#include <unicode/uregex.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Log.hpp"
#include "infrastructure/Boot/UI/UILoginProtocol.hpp"
#include "tests/infrastructure/bootui/BootUITemplates.hpp"
#include "tests/infrastructure/bootui/LocalizedWindowTest.hpp"

namespace {

using Qvn::UI::UILoginProtocol;
using Qvn::UI::UILoginProtocolData;
using Qvn::UI::WndMgr;
using V = std::vector<std::string>;

// Keeps the container's own order. The tests compare the result with sorted lists, so in the first
// table row "Privacy" stands before "Terms" although the text names them the other way round.
V Labels(const UILoginProtocol::HyperLinkActions& links) {
    V names;
    for (const auto& [name, action] : links) names.push_back(name);
    return names;
}

// The links of \[-1#.+?\]\s*\(herf=.+?\) as ICU's engine finds them ("." stops only at
// "\n", "\s" is Unicode's white space): the text with each match's address part dropped,
// and each match's label (up to the "]" before its address part).
struct Expected {
    std::string output;
    // Sorted and without repeats, to compare directly with what Labels returns.
    V labels;
};
// Serves as an independent reading of the text to hold MatchHyperLinks against. ICU walks the
// UTF-8 bytes through a UText, so the offsets it reports are byte offsets and can go straight into
// substr, also after non-ASCII text.
Expected ByTheExpression(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    // UREGEX_UNIX_LINES is what lets "." pass "\r", U+0085 and U+2028. Without it the row with
    // "\r" inside a label would find no link.
    URegularExpression* re = uregex_openC(R"(\[-1#.+?\]\s*\(herf=.+?\))", UREGEX_UNIX_LINES, &where, &status);
    UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    uregex_setUText(re, input, &status);
    // A fatal assertion cannot be used in a function that returns a value, so the loop below tests
    // the status again and is skipped after a failure.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    Expected expected;
    std::size_t start = 0;
    while (U_SUCCESS(status) && uregex_findNext(re, &status)) {
        const auto at = static_cast<std::size_t>(uregex_start64(re, 0, &status));
        const auto end = static_cast<std::size_t>(uregex_end64(re, 0, &status));
        const std::string match = text.substr(at, end - at);
        const std::size_t address = match.find("(herf=");
        // Copies from the end of the previous match up to the address part, so white space between
        // "]" and "(herf=" stays in the output. That is why "[-1#Terms] (herf=...) and" becomes
        // "[-1#Terms]  and" with two spaces.
        expected.output += text.substr(start, at + address - start);
        // Searching backwards from the address skips the white space and keeps earlier brackets in
        // the label. In "[-1#a]b](herf=u)" the address starts at 8 and the last "]" is at 7, so
        // the label is the 3 characters from 4: "a]b".
        expected.labels.push_back(match.substr(4, match.rfind(']', address) - 4));
        start = end;
    }
    expected.output += text.substr(start);
    uregex_close(re);
    utext_close(input);
    // The link container holds one entry for a repeated label, so the list is sorted and its
    // repeats dropped to match.
    std::sort(expected.labels.begin(), expected.labels.end());
    expected.labels.erase(std::unique(expected.labels.begin(), expected.labels.end()), expected.labels.end());
    return expected;
}

TEST(MatchHyperLinksTest, AddressPartsDropAndEachLabelGetsAnAction) {
    Engine::Browser::SystemBrowser::Reset();
    struct Case {
        const char* name;
        std::string input, output;
        V labels;
    };
    // Labels are listed in sorted order. In the row "[-1#a](herf=u)](herf=v)" the first address
    // closes the match, and the rest, "](herf=v)", stays as plain text because no "[-1#" opens it.
    const std::vector<Case> cases = {
        {"two links, a space before the first address",
         "Read [-1#Terms] (herf=https://a.test/terms) and also [-1#Privacy](herf=https://a.test/p?x=1) now.",
         "Read [-1#Terms]  and also [-1#Privacy] now.", V{"Privacy", "Terms"}},
        {"no links", "No links here, not even [-1#half] or (herf=x).",
         "No links here, not even [-1#half] or (herf=x).", V{}},
        {"a tab", "[-1#A](herf=https://a.test/1)[-1#B]\t(herf=https://a.test/2)", "[-1#A][-1#B]\t",
         V{"A", "B"}},
        {"non-ASCII", "中文[-1#条款](herf=https://a.test/中)。", "中文[-1#条款]。", V{"条款"}},
        {"no-break and ideographic spaces", "[-1#A]\u00a0(herf=u1) [-1#B]\u3000\u2003(herf=u2)",
         "[-1#A]\u00a0 [-1#B]\u3000\u2003", V{"A", "B"}},
        {"line and paragraph separators, next line", "[-1#A]\u2028\u2029\u0085\v(herf=u)",
         "[-1#A]\u2028\u2029\u0085\v", V{"A"}},
        {"zero-width space is no white space", "[-1#A]\u200b(herf=u)", "[-1#A]\u200b(herf=u)", V{}},
        {"\\r inside a label and an address", "[-1#Te\rrms](herf=https://a\r.test)", "[-1#Te\rrms]",
         V{"Te\rrms"}},
        {"\\n ends a label and an address", "[-1#Te\nrms](herf=u) [-1#A](herf=x\ny)",
         "[-1#Te\nrms](herf=u) [-1#A](herf=x\ny)", V{}},
        {"a label holds a ']' not followed by the address part", "[-1#a]b](herf=u)", "[-1#a]b]", V{"a]b"}},
        {"a label ends at the first ']' that the address part follows", "[-1#a](herf=u)](herf=v)",
         "[-1#a]](herf=v)", V{"a"}},
        {"a ']' inside the address stays out of the label", "[-1#Map](herf=https://a.test/m?a[]=1)",
         "[-1#Map]", V{"Map"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each row: MatchHyperLinks adds to what it is given, so labels of an
        // earlier row would otherwise show up here.
        UILoginProtocol::HyperLinkActions links;
        EXPECT_EQ(UILoginProtocol::MatchHyperLinks(c.input, links), c.output);
        EXPECT_EQ(Labels(links), c.labels);
        // Checks the table itself against ICU, so a wrong expectation in a row is told apart from
        // a wrong result of the window's code.
        const auto oracle = ByTheExpression(c.input);
        EXPECT_EQ(oracle.output, c.output) << "the expression's own reading";
        EXPECT_EQ(oracle.labels, c.labels) << "the expression's own reading";
    }

    // Each action opens its own address.
    UILoginProtocol::HyperLinkActions links;
    UILoginProtocol::MatchHyperLinks(cases[0].input, links);
    links.at("Terms")();
    links.at("Privacy")();
    // The addresses come in the order the actions ran, not in the order of the labels.
    EXPECT_EQ(Engine::Browser::SystemBrowser::Opened(), (V{"https://a.test/terms", "https://a.test/p?x=1"}));
    Engine::Browser::SystemBrowser::Reset();
}

// Short texts made of the pieces that matter: the links found are ICU's.
TEST(MatchHyperLinksTest, FindsWhatTheLinkExpressionFinds) {
    // Pieces that complete a link are mixed with near misses: "((" opens no address by itself,
    // "]]" puts a bracket into a label, and U+200B looks like a space but is not white space to
    // the expression.
    const std::vector<std::string> pieces = {"[-1#", "]",  "(herf=", ")",      " ",      "\n",     "\r",
                                             "a",    "]]", "((",     "\t",     "\u00a0", "\u3000", "\u2028",
                                             "\v",   "中", "\u0085", "\u200b", "\f"};
    // The fixed seed and the plain remainder, instead of a library distribution, give the same
    // texts on each run and platform, so a failure can be repeated.
    std::mt19937 random(20261228);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // Gives 1 to 12 pieces, so the text is never empty.
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        const auto expected = ByTheExpression(text);
        UILoginProtocol::HyperLinkActions links;
        // Fatal, so the first differing text ends the test instead of flooding the output with
        // later rounds.
        ASSERT_EQ(UILoginProtocol::MatchHyperLinks(text, links), expected.output) << "text: " << text;
        ASSERT_EQ(Labels(links), expected.labels) << "text: " << text;
    }
}

// A matcher that recursed once per character would need 300,000 nested calls here.
TEST(MatchHyperLinksTest, LongLinesDoNotExhaustTheStack) {
    // A label, an address and an unclosed link each far longer than the agreement's lines.
    const std::string big(300000, 'x');
    UILoginProtocol::HyperLinkActions links;
    EXPECT_EQ(UILoginProtocol::MatchHyperLinks("[-1#" + big + "](herf=https://a.test/)", links),
              "[-1#" + big + "]");
    EXPECT_EQ(UILoginProtocol::MatchHyperLinks("[-1#T](herf=https://a.test/" + big + ")", links), "[-1#T]");
    const std::string open = "[-1#" + big + " and no end";
    EXPECT_EQ(UILoginProtocol::MatchHyperLinks(open, links), open);
    // The container was shared by the three calls: the long label and "T" were added, and the
    // unclosed link added nothing.
    EXPECT_EQ(links.size(), 2u);
}

// Both addresses leave the text, but the second one is reported as an error and does not replace
// the action already stored.
TEST(MatchHyperLinksTest, DuplicateLabelKeepsTheFirstAddress) {
    Engine::Browser::SystemBrowser::Reset();
    Engine::LogCapture log;
    UILoginProtocol::HyperLinkActions links;
    const auto out = UILoginProtocol::MatchHyperLinks(
        "[-1#Terms](herf=https://a.test/first) [-1#Terms](herf=https://a.test/second)", links);
    EXPECT_EQ(out, "[-1#Terms] [-1#Terms]");
    EXPECT_EQ(log.Count(Engine::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("Duplicate href key: Terms"));
    ASSERT_EQ(links.size(), 1u);
    links.at("Terms")();
    EXPECT_EQ(Engine::Browser::SystemBrowser::Opened(), V{"https://a.test/first"});
    Engine::Browser::SystemBrowser::Reset();
}

class LoginProtocolWindowTest : public QvnBootUITest::LocalizedWindowTest {
protected:
    void SetUp() override {
        if (!StartWithTexts(
                {{"LC_MENU_agreement_content", "Accept [-1#Terms] (herf=https://a.test/terms) to play."}}))
            return;
        // The template has to be served before a test shows the window, which is built from it.
        Serve("Login/UILoginProtocol", QvnBootUITest::ProtocolTemplate());
        Engine::Browser::SystemBrowser::Reset();
    }
    void TearDown() override {
        Engine::Browser::SystemBrowser::Reset();
        LocalizedWindowTest::TearDown();
    }
    // Runs one frame before the lookup, so each call also moves the scene on.
    std::shared_ptr<UILoginProtocol> Window() {
        scene->Frames(1);
        return WndMgr::Get<UILoginProtocol>();
    }
    static Engine::SceneObject* Child(const std::shared_ptr<UILoginProtocol>& w, const char* path) {
        return Qvn::SceneObjectExtensions::FindByFullPath(w->gameObject(), path);
    }
};

TEST_F(LoginProtocolWindowTest, ConsentModeReportsAcceptanceOnceTicked) {
    std::vector<bool> answers;
    auto data = std::make_shared<UILoginProtocolData>();
    // Holds the list by reference, which is enough because the clicks that lead here happen inside
    // the test body.
    data->callback = [&](bool accepted) { answers.push_back(accepted); };
    WndMgr::Show<UILoginProtocol>(std::string(), data, false);
    auto w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CanvasOrder(), 32767);
    EXPECT_TRUE(Child(w, "Agree")->ActiveSelf());
    auto* rich = Child(w, "Animation/TxtList/ViewPort/Content/Txt")->GetComponent<Qvn::UI::QvnRichText>();
    // The two spaces are those on either side of the removed address.
    EXPECT_EQ(rich->InputText(), "Accept [-1#Terms]  to play.");

    // The link opens its address; a label without an action does nothing.
    rich->OnHrefClick.Raise("Terms", 0);
    rich->OnHrefClick.Raise("Nothing", 1);
    EXPECT_EQ(Engine::Browser::SystemBrowser::Opened(), V{"https://a.test/terms"});

    // The button follows the toggle, and does nothing while it is off.
    w->AgreeToggle()->SetIsOn(true);
    EXPECT_TRUE(w->AgreeButton()->interactable());
    w->AgreeToggle()->SetIsOn(false);
    EXPECT_FALSE(w->AgreeButton()->interactable());
    QvnBootUITest::Click(Child(w, "Animation/BtnGreen"));
    EXPECT_TRUE(answers.empty());
    // Window() runs a frame first, so this also shows that the window outlives the refused click.
    EXPECT_NE(Window(), nullptr);

    w->AgreeToggle()->SetIsOn(true);
    QvnBootUITest::Click(Child(w, "Animation/BtnGreen"));
    // Comparing the whole list checks that one click reports exactly once.
    EXPECT_EQ(answers, std::vector<bool>{true});
    // Gives the close time to complete before the lookup.
    scene->Frames(2);
    EXPECT_EQ(WndMgr::Get<UILoginProtocol>(), nullptr);
}

TEST_F(LoginProtocolWindowTest, ViewOnlyModeHidesTheToggleAndJustCloses) {
    UILoginProtocol::ShowMenu(true);
    auto w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(UILoginProtocol::IsView());
    EXPECT_FALSE(Child(w, "Agree")->ActiveSelf());
    // Works without a tick, as the toggle is hidden in this mode.
    QvnBootUITest::Click(Child(w, "Animation/BtnGreen"));
    scene->Frames(2);
    EXPECT_EQ(WndMgr::Get<UILoginProtocol>(), nullptr);

    // Data of another kind: in consent mode, accepting only closes.
    UILoginProtocol::ShowMenu(false);
    w = Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Child(w, "Agree")->ActiveSelf());
    // Needed before the click: in consent mode the button does nothing while the toggle is off,
    // and the window would stay open.
    w->AgreeToggle()->SetIsOn(true);
    QvnBootUITest::Click(Child(w, "Animation/BtnGreen"));
    scene->Frames(2);
    EXPECT_EQ(WndMgr::Get<UILoginProtocol>(), nullptr);
}

}  // namespace
