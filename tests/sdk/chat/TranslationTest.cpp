// Translation against a real translate service: the local back end's name service points
// the translate service at a python HTTPS peer (certificate of the back end's test CA),
// which records each request and answers by target language as the test tells it.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "../BackendPeer.hpp"
#include "../SdkTestSupport.hpp"
#include "ChatTestSupport.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "sdk/chat/TranslationManager.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace {

using namespace Zel::Chat;
using Json = nlohmann::json;

// The peer appends each request to the log before it reads the rules and sleeps, so a delayed
// request can already be seen in the log. The rules file is read again on each POST, which lets a
// test change the answers without restarting the peer. A rule may set "delay" in seconds, "status"
// and "body"; whatever it leaves out falls back to no delay, 200 and an echo, so target "fr" with
// text "abc" gives "fr:abc". Form fields are kept as a list of pairs, and both multipart and
// URL-encoded bodies are understood.
constexpr const char* kPeerScript = R"PY(
import json, os, ssl, sys, time
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl

cert, key, port_file, log_file, rules_file = sys.argv[1:6]

def fields_of(headers, body):
    kind = headers.get("Content-Type", "")
    if kind.startswith("multipart/"):
        msg = BytesParser(policy=HTTP).parsebytes(b"Content-Type: " + kind.encode() + b"\r\n\r\n" + body)
        return [[p.get_param("name", header="content-disposition"), p.get_content()] for p in msg.iter_parts()]
    return [list(p) for p in parse_qsl(body.decode(), keep_blank_values=True)]

class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        fields = fields_of(self.headers, body)
        target = dict(fields).get("target", "")
        with open(log_file, "a") as f:
            f.write(json.dumps({"path": self.path.split("?")[0], "auth": self.headers.get("Authorization"),
                                "fields": fields}) + "\n")
        rules = {}
        if os.path.exists(rules_file):
            with open(rules_file) as f:
                rules = json.load(f)
        rule = rules.get(target, {})
        time.sleep(rule.get("delay", 0))
        default = json.dumps({"data": {"translations": [{
            "translatedText": target + ":" + dict(fields).get("q", ""), "detectedSourceLanguage": "zh",
            "translator": "peer", "language": target}]}})
        out = rule.get("body", default).encode()
        self.send_response(rule.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)

)PY";

// Each test gets its own back end, peer and loop. The peer and the tests share only two files in
// dir: "rules", written by the test, and "log", written by the peer.
struct Translation : testing::Test {
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    QvnTest::ChildProcess peer;
    Engine::Loop loop;
    std::filesystem::path dir;

    // The order matters: the peer is started with the running back end, its port must be known
    // before the endpoint can be seeded, and the SDK starts last, when the name "translate"
    // already leads to the peer.
    void SetUp() override {
        // A skip here leaves out the test body, but googletest still runs TearDown, which
        // therefore has to cope with a peer and an SDK that were never started.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        const std::string python = QvnTest::PythonPath();
        if (python.empty()) GTEST_SKIP() << "python3 not found";
        dir = scope.Root() / "peer";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        const int port = ZelTest::StartHttpsPeer(peer, backend, dir, python, kPeerScript,
                                                 {(dir / "log").string(), (dir / "rules").string()});
        // Port 0 means the peer did not come up; its error output is the only clue to why, so it
        // is printed with the failure.
        ASSERT_NE(port, 0) << QvnTest::ReadFile(dir / "stderr");
        // The "/tr" prefix comes back in the logged path, where the tests expect "/tr/translate".
        ASSERT_TRUE(ZelTest::SeedEndpoint(backend, "translate", port, "/tr"));
        ASSERT_TRUE(ZelTest::StartDemoSdk(loop, backend));
        // Without a character token a request is refused before anything is sent. The peer sees
        // this one as "Bearer char-token".
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("char-token");
    }
    // Token, service status, login and HTTP manager outlive the fixture, so each is put back here;
    // otherwise the closed service or the empty token of one test would carry over into the next.
    void TearDown() override {
        peer.Stop();
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
        Zel::V3SDKManager::Instance().SetServiceStatus(nullptr);
        Zel::V3SDKManager::Instance().Logout();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }

    // Keys are target language codes. "body" is a string sent as it stands, so a rule can also
    // produce an answer that is not JSON.
    void SetRules(const Json& rules) { QvnTest::WriteFile(dir / "rules", rules.dump()); }
    // Gives the requests in the order the peer logged them, one JSON object per line. The log is
    // created by the first request, so a missing file means that none arrived.
    std::vector<Json> Requests() const {
        std::vector<Json> out;
        if (!std::filesystem::exists(dir / "log")) return out;
        std::ifstream in(dir / "log");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(Json::parse(line));
        return out;
    }
    // Turns the logged name and value pairs into a map; if a name was sent twice, the later value
    // wins.
    static std::map<std::string, std::string> Fields(const Json& request) {
        std::map<std::string, std::string> out;
        for (const auto& f : request["fields"]) out[f[0].get<std::string>()] = f[1].get<std::string>();
        return out;
    }
    bool Wait(const std::function<bool()>& pred) { return loop.RunUntil(pred, 20); }
};

// The call counter tells "not answered yet" (0) from "answered with requested = false", and shows
// a callback that comes more than once.
struct Answer {
    bool requested = false;
    std::vector<TranslationResponseItem> items;
    int calls = 0;
};

// The delegate holds the answer by reference, so the Answer must outlive the request. A second
// call would overwrite the items but still be counted.
TranslationResponse Into(Answer& answer) {
    return [&answer](bool requested, const std::vector<TranslationResponseItem>& items) {
        ++answer.calls;
        answer.requested = requested;
        answer.items = items;
    };
}

TEST_F(Translation, OneRequestPerTargetAndItemsInTheOrderTheAnswersArrive) {
    // "en" is asked for first but held back 0.6 seconds, so "fr" overtakes it and the order of
    // arrival differs from the order of the request.
    SetRules({{"en", {{"delay", 0.6}}}});
    Answer answer;
    TranslationManager::Instance().Request(TranslationRequest("你好", {"en", "fr"}, "zh"), Into(answer));
    ASSERT_TRUE(Wait([&] { return answer.calls > 0; }));
    // The loop keeps running after the first callback so that a wrong second one, for instance one
    // per target, would have time to raise the count.
    loop.Run(3);
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.requested);
    ASSERT_EQ(answer.items.size(), 2u);
    EXPECT_EQ(answer.items[0].destinationLanguage, std::optional<std::string>("fr")) << "fr answered first";
    EXPECT_EQ(answer.items[0].destinationText, std::optional<std::string>("fr:你好"));
    EXPECT_EQ(answer.items[1].destinationText, std::optional<std::string>("en:你好"));
    for (const auto& item : answer.items) {
        EXPECT_TRUE(item.suceeded);
        EXPECT_EQ(item.sourceLanguage, std::optional<std::string>("zh"));
        EXPECT_EQ(item.soureceText, std::optional<std::string>("你好"));
    }

    // The two requests may be logged in either order, so the checks below cover only what both
    // have in common.
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r["path"], "/tr/translate");
        EXPECT_EQ(r["auth"], "Bearer char-token");
        const auto fields = Fields(r);
        EXPECT_EQ(fields.at("q"), "你好");
        EXPECT_EQ(fields.at("source"), "zh");
        EXPECT_FALSE(fields.contains("format"));
    }
}

TEST_F(Translation, RefusalsAnswerAtOnceWithoutARequest) {
    Engine::LogCapture capture;
    // With no delegate there is nobody to answer, so the log line is the only visible result.
    TranslationManager::Instance().Request(TranslationRequest("x", {"en"}), nullptr);
    EXPECT_TRUE(capture.Contains("translation: response delegate is null"));

    struct Case {
        const char* name;
        std::optional<TranslationRequest> request;
        const char* token;
        std::optional<std::string> error;
    };
    // The first row lacks both targets and text and expects the message about targets, which fixes
    // the order of the two checks. A missing request is reported like one without targets.
    const Case cases[] = {
        {"no targets, no text", TranslationRequest("", {}), "t",
         "translation: not specify destination languages"},
        {"no request", std::nullopt, "t", "translation: not specify destination languages"},
        {"no text", TranslationRequest("", {"en"}), "t", "translation: not specify source text"},
        {"no token", TranslationRequest("x", {"en"}), "", "translation: Character Jwt Token is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set(c.token);
        Answer answer;
        TranslationManager::Instance().Request(c.request, Into(answer));
        // The loop has not run since the request, so a count of 1 proves that the refusal came
        // synchronously.
        ASSERT_EQ(answer.calls, 1) << "answered inside the call";
        EXPECT_FALSE(answer.requested);
        // A refusal hands over a single item that carries the error and names no language, even
        // when the request had a target.
        ASSERT_EQ(answer.items.size(), 1u);
        EXPECT_EQ(answer.items[0].errorMessage, c.error);
        EXPECT_FALSE(answer.items[0].destinationLanguage);
    }

    // The token is still empty from the last row. That this refusal carries no error message shows
    // that the closed service is noticed before the token is looked at.
    auto closed = std::make_shared<Zel::SDKServiceStatus>();
    closed->TranslateServiceOpened = false;
    Zel::V3SDKManager::Instance().SetServiceStatus(closed);
    Answer answer;
    TranslationManager::Instance().Request(TranslationRequest("x", {"en"}), Into(answer));
    ASSERT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.requested);
    EXPECT_FALSE(answer.items.at(0).errorMessage);
    EXPECT_TRUE(capture.Contains("sdk translate service isn't opened"));
    // Gives a request sent by mistake time to reach the peer; without this the empty log would
    // prove little. It covers all the refusals above.
    loop.Run(10);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(Translation, UnusableAnswersMarkTheirItemAndTheCallbackStillComes) {
    // Four ways to spoil an answer: an empty list, a body that is not JSON, an error status with a
    // valid JSON body, and a number where the text belongs. "ok" has no rule and gets the echo.
    SetRules({{"a", {{"body", R"({"data":{"translations":[]}})"}}},
              {"b", {{"body", "not json"}}},
              {"c", {{"status", 500}, {"body", "{}"}}},
              {"d", {{"body", R"({"data":{"translations":[{"translatedText":7}]}})"}}}});
    Answer answer;
    TranslationManager::Instance().Request(TranslationRequest("t", {"a", "b", "c", "d", "ok"}), Into(answer));
    ASSERT_TRUE(Wait([&] { return answer.calls > 0; }));
    // Failed targets do not change this flag: it says that requests were made, while success is
    // told per item.
    EXPECT_TRUE(answer.requested);
    ASSERT_EQ(answer.items.size(), 5u);
    std::map<std::string, TranslationResponseItem> byLanguage;
    // Items come in order of arrival, which is not fixed here, so they are looked up by language.
    // Failed items must keep their language for this to work.
    for (const auto& item : answer.items) byLanguage[item.destinationLanguage.value_or("?")] = item;
    for (const char* failed : {"a", "b", "c"}) {
        SCOPED_TRACE(failed);
        EXPECT_FALSE(byLanguage[failed].suceeded);
        EXPECT_EQ(byLanguage[failed].destinationText, std::optional<std::string>("translation error!"));
    }
    // A value that is not text is absent, not an error.
    EXPECT_TRUE(byLanguage["d"].suceeded);
    EXPECT_FALSE(byLanguage["d"].destinationText);
    EXPECT_EQ(byLanguage["ok"].destinationText, std::optional<std::string>("ok:t"));
}

TEST_F(Translation, TypedRequestsParseEveryEntryByLanguage) {
    // "multi" mixes a null, a number and an entry without a language; "dup" names one language
    // twice; "shape" has an object in place of the list.
    SetRules(
        {{"multi",
          {{"body",
            R"({"data":{"translations":[{"translatedText":"hi","detectedSourceLanguage":null,"translator":3,"language":"en"},{"translatedText":"salut"}]}})"}}},
         {"dup", {{"body", R"({"data":{"translations":[{"language":"x"},{"language":"x"}]}})"}}},
         {"empty", {{"body", R"({"data":{"translations":[]}})"}}},
         {"shape", {{"body", R"({"data":{"translations":{}}})"}}},
         {"down", {{"status", 503}, {"body", "{}"}}}});
    // Sends one typed request and runs the loop until it is answered, so successive runs are
    // logged in order. The result is null after a timeout, which the callers check.
    auto run = [&](std::string target, std::string format) {
        auto request = std::make_shared<SDKTranslate::Request>();
        request->sourceText = "src";
        request->destinationLanguage = std::move(target);
        request->sourceLanguage = "";
        request->format = std::move(format);
        std::shared_ptr<SDKTranslate::Response> got;
        SDKTranslate::Translate(request, [&](const std::shared_ptr<SDKTranslate::Response>& r) { got = r; });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns a
        // pointer.
        EXPECT_TRUE(Wait([&] { return got != nullptr; }));
        return got;
    };
    auto multi = run("multi", "html");
    ASSERT_TRUE(multi);
    EXPECT_TRUE(multi->success) << multi->errorMessage;
    EXPECT_EQ(multi->soureceText, "src");
    ASSERT_EQ(multi->result.size(), 2u);
    EXPECT_EQ(multi->result.at("en").translatedText, "hi");
    EXPECT_EQ(multi->result.at("en").sourceLanguage, "") << "null reads as empty";
    EXPECT_EQ(multi->result.at("en").translateChannel, "3") << "a number as its text form";
    EXPECT_EQ(multi->result.at("").translatedText, "salut") << "no language: the empty code";

    auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    auto fields = Fields(requests[0]);
    EXPECT_EQ(fields.at("format"), "html");
    // An empty source language is left out of the form instead of being sent as an empty field.
    EXPECT_FALSE(fields.contains("source"));

    struct Case {
        const char* target;
        const char* error;  // prefix
    };
    // Only the start of the message is compared, as the parser's own text follows the arrow. An
    // empty list is an error of its own kind, apart from the parse errors.
    const Case cases[] = {{"dup", "translate json error -> "},
                          {"empty", "translate json list error"},
                          {"shape", "translate json error -> "},
                          {"down", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = run(c.target, "");
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->success);
        EXPECT_TRUE(r->errorMessage.starts_with(c.error)) << r->errorMessage;
        // Any message starts with the empty prefix of this row, so it needs its own check that
        // there is a message at all.
        if (std::string(c.target) == "down") {
            EXPECT_FALSE(r->errorMessage.empty());
        }
    }
    requests = Requests();
    // One request from "multi" and one from each of the four rows. Index 0 is "multi", which did
    // send a format, so the loop below starts at 1.
    ASSERT_EQ(requests.size(), 5u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_FALSE(Fields(requests[i]).contains("format")) << "empty format: no field";
}

// About 180 KB of nested arrays where a text is read: refused by the depth bound on both
// paths, logged cut to a size, and the process keeps its stack.
TEST_F(Translation, DeeplyNestedAnswersAreRefusedWithoutDeepRecursion) {
    const size_t depth = 90000;
    // The brackets balance, so the answer is well-formed JSON and can be refused only for its
    // depth.
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    SetRules({{"deep",
               {{"body", R"({"data":{"translations":[{"translatedText":"x","translator":)" + nested +
                             R"(,"language":"deep"}]}})"}}}});
    Engine::LogCapture capture;
    Answer answer;
    TranslationManager::Instance().Request(TranslationRequest("t", {"deep"}), Into(answer));
    ASSERT_TRUE(Wait([&] { return answer.calls > 0; }));
    ASSERT_EQ(answer.items.size(), 1u);
    EXPECT_FALSE(answer.items[0].suceeded);
    EXPECT_EQ(answer.items[0].destinationText, std::optional<std::string>("translation error!"));
    for (const auto& entry : capture.Entries())
        EXPECT_LT(entry.message.size(), 4096u) << "the answer is logged cut";

    // The same answer again through the typed call, which reports the reason where the other path
    // gives only its fixed error text.
    auto request = std::make_shared<SDKTranslate::Request>();
    request->sourceText = "src";
    request->destinationLanguage = "deep";
    std::shared_ptr<SDKTranslate::Response> got;
    SDKTranslate::Translate(request, [&](const std::shared_ptr<SDKTranslate::Response>& r) { got = r; });
    ASSERT_TRUE(Wait([&] { return got != nullptr; }));
    EXPECT_FALSE(got->success);
    EXPECT_EQ(got->errorMessage, "translate json error -> JSON nested too deep");
    EXPECT_LT(got->errorMessage.size(), 4096u);
}

TEST_F(Translation, RefusedTypedRequestsAndTheWaitableForm) {
    struct Case {
        std::shared_ptr<SDKTranslate::Request> request;
        const char* error;
    };
    auto make = [](std::string text, std::string target) {
        auto r = std::make_shared<SDKTranslate::Request>();
        r->sourceText = std::move(text);
        r->destinationLanguage = std::move(target);
        return r;
    };
    // The row with both fields empty expects the message about the source text, so that check
    // comes before the one for the language.
    const Case cases[] = {{nullptr, "request is empty"},
                          {make("", ""), "request sourceText is empty"},
                          {make("x", ""), "request destinationLanguage is empty"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::shared_ptr<SDKTranslate::Response> got;
        SDKTranslate::Translate(c.request,
                                [&](const std::shared_ptr<SDKTranslate::Response>& r) { got = r; });
        ASSERT_TRUE(got) << "answered inside the call";
        EXPECT_FALSE(got->success);
        EXPECT_EQ(got->errorMessage, c.error);
    }

    // Refused at once, yet the routine takes one step before it ends.
    auto refused = make("", "en");
    // This form has no callback: the caller steps the routine until MoveNext returns false and
    // then reads the answer from the request itself.
    Engine::Routine waitRefused = SDKTranslate::Translate(refused);
    EXPECT_TRUE(waitRefused.MoveNext());
    ASSERT_TRUE(refused->response);
    EXPECT_EQ(refused->response->errorMessage, "request sourceText is empty");
    EXPECT_FALSE(waitRefused.MoveNext());

    auto request = make("abc", "de");
    // A leftover answer from earlier use of the same request must not pass for the new one.
    request->response = std::make_shared<SDKTranslate::Response>();  // cleared by the first step
    Engine::Routine wait = SDKTranslate::Translate(request);
    EXPECT_TRUE(wait.MoveNext());
    EXPECT_FALSE(request->response);
    // The routine advances only when it is stepped, so the predicate takes one step each time the
    // loop asks it.
    ASSERT_TRUE(Wait([&] { return !wait.MoveNext(); }));
    ASSERT_TRUE(request->response);
    EXPECT_TRUE(request->response->success);
    EXPECT_EQ(request->response->result.at("de").translatedText, "de:abc");
}

}  // namespace
