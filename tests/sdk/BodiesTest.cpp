// Request bodies of the native bridge: form choice, both encodings, and their parse by
// python's own parsers.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "SdkTestSupport.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Http/ZelHttpRequest.hpp"

namespace {

using Zel::SDKCore;
using namespace Zel::Network::Http;

// Builds request bodies from form fields and has python read them back, so that the encodings are
// held to a foreign parser and not to their own reader. A request gathers fields,
// SelectFormImplementation picks the form, PrepareRequest settles the Content-Type header and the
// boundary, and GetData gives the bytes; the steps must run in that order. The bodies go to python
// in one batch and come back matched by index. Further tests cover a boundary that turns up in a
// payload, the header table and the length of an upload stream.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every body's fields as python reads them: multipart through the email package's HTTP
// policy, URL-encoded through urllib.parse.parse_qsl. [[name, value(base64), filename, type]].
nlohmann::json ParseWithPython(const nlohmann::json& bodies) {
    const std::string out = ZelTest::RunPython(R"(
import base64, email.parser, email.policy, json, sys, urllib.parse
cases = json.load(open(sys.argv[1]))
result = []
for case in cases:
    ctype, body = case["type"], base64.b64decode(case["body"])
    fields = []
    if ctype.startswith("multipart/form-data"):
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
        for part in msg.iter_parts():
            fields.append([part.get_param("name", header="content-disposition"),
                           base64.b64encode(part.get_payload(decode=True)).decode(),
                           part.get_filename(), part.get_content_type(),
                           sorted(k.lower() for k in part.keys())])
    else:
        for name, value in urllib.parse.parse_qsl(body.decode(), keep_blank_values=True, strict_parsing=True):
            fields.append([name, base64.b64encode(value.encode()).decode(), None, None, []])
    result.append(fields)
print(json.dumps(result))
)",
                                               bodies.dump());
    // With exceptions turned off, output that is not JSON becomes a discarded value, which the
    // caller notices through is_array().
    return nlohmann::json::parse(out, nullptr, false);
}

std::string B64(std::string_view text) {
    return Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// With automatic choice a POST becomes multipart even for short text, while a PUT stays
// URL-encoded until a value passes 256 characters or a binary part is added. An explicit usage
// overrides this.
TEST(Bodies, FormChoiceAndBothEncodingsAsPythonReadsThem) {
    ZelTest::SdkScope scope;
    const std::string long256(256, 'x'), long257(257, 'y');
    // In a URL-encoded body the plus, slash and equals signs of this Base64 have to be escaped; a
    // bare plus would be read back as a space. The zero byte shows that a body is not cut short
    // there.
    const std::vector<uint8_t> binary = {0xFB, 0xFF, 0xBF, 0x00, 0x3E};  // Base64 "+/+/AD4="
    struct Case {
        const char* what;
        SDKCore::Method method;
        ZelHttpFormUsage usage;
        std::function<void(ZelHttpRequest&)> fill;
        bool multipart;
        // name, value, file name, content type
        std::vector<
            std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>>>
            expected;
    };
    // The checks at the end read data[1] and data[4] by position, so new cases belong after the
    // fifth.
    const Case cases[] = {
        {"POST with two short fields is multipart",
         SDKCore::Method::Post,
         ZelHttpFormUsage::Automatic,
         [](ZelHttpRequest& r) {
             r.AddField("a", "1");
             r.AddField("b", "two words & more");
         },
         true,
         {{"a", "1", std::nullopt, "text/plain"}, {"b", "two words & more", std::nullopt, "text/plain"}}},
        {"PUT with the same fields is URL-encoded",
         SDKCore::Method::Put,
         ZelHttpFormUsage::Automatic,
         [](ZelHttpRequest& r) {
             r.AddField("a", "1");
             r.AddField("b", "two words & more=+%#");
         },
         false,
         {{"a", "1", std::nullopt, std::nullopt}, {"b", "two words & more=+%#", std::nullopt, std::nullopt}}},
        {"256 characters stay URL-encoded",
         SDKCore::Method::Put,
         ZelHttpFormUsage::Automatic,
         [&](ZelHttpRequest& r) { r.AddField("k", long256); },
         false,
         {{"k", long256, std::nullopt, std::nullopt}}},
        {"257 characters make it multipart",
         SDKCore::Method::Put,
         ZelHttpFormUsage::Automatic,
         [&](ZelHttpRequest& r) { r.AddField("k", long257); },
         true,
         {{"k", long257, std::nullopt, "text/plain"}}},
        {"a binary part gets its defaults",
         SDKCore::Method::Put,
         ZelHttpFormUsage::Automatic,
         [&](ZelHttpRequest& r) {
             r.AddField("t", "\xE2\x82\xAC\xE2\x82\xAC");  // two three-byte characters
             r.AddBinaryData("file", binary);
         },
         true,
         {{"t", "\xE2\x82\xAC\xE2\x82\xAC", std::nullopt, "text/plain"},
          {"file", Text(binary), "file.dat", "application/octet-stream"}}},
        {"explicit URL-encoding wins over a binary part; its Base64 arrives whole",
         SDKCore::Method::Post,
         ZelHttpFormUsage::UrlEncoded,
         [&](ZelHttpRequest& r) { r.AddBinaryData("bin", binary, "b.bin", "x/y"); },
         false,
         {{"bin", Engine::Base64::Encode(binary), std::nullopt, std::nullopt}}},
        {"quotes and line breaks in names cannot make headers",
         SDKCore::Method::Post,
         ZelHttpFormUsage::Automatic,
         [&](ZelHttpRequest& r) {
             // The quote would close the quoted name parameter, and the line break would end the
             // header line and start a new one. They come out as %22 and %0D%0A, while the colon
             // and the space stay as they are.
             r.AddField("a\"b\r\nX-Evil: 1", "v");
             r.AddBinaryData("f", {'1'}, "n\".txt\r\nX-Evil: 2");
         },
         true,
         {{"a%22b%0D%0AX-Evil: 1", "v", std::nullopt, "text/plain"},
          {"f", "1", "n%22.txt%0D%0AX-Evil: 2", "application/octet-stream"}}},
    };
    nlohmann::json bodies = nlohmann::json::array();
    std::vector<std::vector<uint8_t>> data;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelHttpRequest request(c.method);
        request.FormUsage = c.usage;
        c.fill(request);
        auto form = request.SelectFormImplementation();
        ASSERT_TRUE(form);
        form->PrepareRequest(request);
        const std::string type = request.GetFirstHeaderValue("Content-Type").value_or("");
        EXPECT_EQ(type.starts_with("multipart/form-data; boundary=ZEL_HTTPMultiPartForm_"), c.multipart)
            << type;
        if (!c.multipart) {
            EXPECT_EQ(type, "application/x-www-form-urlencoded");
        }
        data.push_back(form->GetData());
        // A multipart body built anew with another boundary would no longer fit the header already
        // set, so a second call has to give the same bytes.
        EXPECT_EQ(form->GetData(), data.back()) << "the body is kept";
        bodies.push_back({{"type", type}, {"body", Engine::Base64::Encode(data.back())}});
    }
    const nlohmann::json parsed = ParseWithPython(bodies);
    ASSERT_TRUE(parsed.is_array()) << parsed.dump();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto& got = parsed[i];
        ASSERT_EQ(got.size(), cases[i].expected.size()) << got.dump();
        for (size_t f = 0; f < got.size(); ++f) {
            const auto& [name, value, fileName, type] = cases[i].expected[f];
            EXPECT_EQ(got[f][0], name);
            EXPECT_EQ(got[f][1], B64(value));
            if (fileName) {
                EXPECT_EQ(got[f][2], *fileName);
            }
            if (type) {
                EXPECT_EQ(got[f][3], *type);
            }
            // Python lists whatever header lines it finds in a part, so an X-Evil line that got
            // through would add a fourth name here.
            if (cases[i].multipart) {
                EXPECT_EQ(got[f][4],
                          nlohmann::json({"content-disposition", "content-length", "content-type"}))
                    << "no smuggled header";
            }
        }
    }
    // The three-byte characters count in bytes.
    EXPECT_NE(Text(data[4]).find("Content-Length: 6\r\n"), std::string::npos);
    EXPECT_NE(Text(data[4]).find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    // Python reads both %20 and a plus as a space, so the exact bytes are needed to pin %20 and
    // the upper-case hex digits.
    EXPECT_EQ(Text(data[1]), "a=1&b=two%20words%20%26%20more%3D%2B%25%23");
}

TEST(Bodies, BoundaryDrawnAgainWhenAPayloadHoldsIt) {
    ZelTest::SdkScope scope;
    for (int i = 0; i < 20; ++i) {
        auto form = std::make_shared<Implementations::ZelHttpMultiPartForm>();
        const std::string taken = form->Boundary();
        ZelHttpFormBase collector;
        // A payload that holds the boundary could be taken for the end of its part. The form's
        // present boundary is planted in a value, and preparing the form must then replace it in
        // header and body alike.
        collector.AddField("x", "before " + taken + " after");
        form->CopyFrom(collector);
        ZelHttpRequest carrier(SDKCore::Method::Post);
        carrier.SetForm(form);
        form->PrepareRequest(carrier);
        EXPECT_NE(form->Boundary(), taken);
        const std::string body = Text(form->GetData());
        EXPECT_EQ(carrier.GetFirstHeaderValue("Content-Type"),
                  "multipart/form-data; boundary=" + form->Boundary());
        EXPECT_TRUE(body.starts_with("--" + form->Boundary() + "\r\n"));
        const std::string hex = form->Boundary().substr(std::string("ZEL_HTTPMultiPartForm_").size());
        EXPECT_FALSE(hex.empty());
        EXPECT_NE(hex[0], '0') << "no leading zeros";
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
}

TEST(Bodies, HeadersAndTheEmptyForm) {
    ZelTest::SdkScope scope;
    ZelHttpRequest request(SDKCore::Method::Post);
    EXPECT_FALSE(request.SelectFormImplementation()) << "no field, no form";
    EXPECT_FALSE(request.HasHeader("a"));
    EXPECT_FALSE(request.RemoveHeader("a"));
    request.AddHeader("a", "1");
    request.AddHeader("a", "2");
    EXPECT_EQ(request.GetFirstHeaderValue("a"), "1");
    EXPECT_EQ(request.GetHeaderValues("a"), (std::vector<std::string>{"1", "2"}));
    // SetHeader replaces the whole list of values, but a blank value leaves both earlier ones
    // standing.
    request.SetHeader("a", " ");
    EXPECT_EQ(request.GetHeaderValues("a")->size(), 2u) << "a blank value changes nothing";
    request.SetHeader("a", "3");
    EXPECT_EQ(request.GetHeaderValues("a"), (std::vector<std::string>{"3"}));
    EXPECT_FALSE(request.HasHeader("A")) << "names compare exactly";
    // AddHeaders drops an entry with a blank name but keeps one with an empty value, unlike
    // SetHeader with its blank value.
    request.AddHeaders(SDKCore::TextTable{{" ", "x"}, {"b", ""}});
    EXPECT_TRUE(request.HasHeader("b"));
    EXPECT_FALSE(request.HasHeader(" "));
    ZelHttpRequest::HeaderTable target;
    target["a"] = {"mine"};
    // Both tables hold "a" at this point. The clash throws instead of joining or overwriting the
    // values, while a request without headers just answers false.
    EXPECT_THROW(request.LoadHeaders(&target), std::invalid_argument) << "a header given twice";
    EXPECT_FALSE(ZelHttpRequest().LoadHeaders(&target));
    EXPECT_TRUE(request.RemoveHeader("a"));
    // Each of the 600 bytes becomes three characters, "%C3", which gives 1800. Escaping goes byte
    // by byte, so the text need not be valid UTF-8.
    EXPECT_EQ(Implementations::ZelHttpUrlEncodedForm::EscapeString(std::string(600, '\xC3')).size(), 1800u);
    EXPECT_THROW(ZelHttpFormBase().GetData(), std::logic_error);
}

}  // namespace

// The upload stream is only carried: its length is told when asked for and readable, and the
// caller's read position is kept.
TEST(Bodies, UploadStreamLengthOnlyWhenAskedForAndReadable) {
    struct Unseekable : std::streambuf {};  // seekoff answers -1
    auto seekable = std::make_shared<std::istringstream>("0123456789");
    // Starting at 4 tells the full length of 10 apart from the 6 characters still to be read.
    seekable->seekg(4);
    // The istream only borrows this buffer, so the buffer is declared first and outlives it.
    Unseekable nothingToSeek;
    auto unseekable = std::make_shared<std::istream>(&nothingToSeek);
    struct Case {
        const char* what;
        std::shared_ptr<std::istream> stream;
        bool use;
        int64_t length;
    };
    const Case cases[] = {{"no stream", nullptr, true, -1},
                          {"length not used", seekable, false, -1},
                          {"a seekable stream", seekable, true, 10},
                          {"a stream that cannot tell", unseekable, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZelHttpRequest request;
        request.UploadStream = c.stream;
        request.UseUploadStreamLength = c.use;
        EXPECT_EQ(request.UploadStreamLength(), c.length);
    }
    EXPECT_EQ(seekable->tellg(), 4) << "the read position stays";
}
