// Response header values as a server sends them (Content-Range, Content-Length, ETag,
// Last-Modified) through the download handlers that read them, and the strict number and
// Content-Range parsers on each value. Input: one byte picking the status, one byte of
// file already on disk, then "Name: value" lines.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/Http/ContentRange.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "resources/Runtime/Streaming/DownloadHandlerFileRange.hpp"

namespace {

std::string g_folder;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void PrepareFile(const std::string& path, size_t length) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(length, 'x');
}

Engine::Http::Headers ParseHeaders(std::string_view text) {
    Engine::Http::Headers headers;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        headers.Add(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

// A strictly parsed number is plain decimal digits: it prints back as the text did,
// leading zeros aside.
void CheckStrictNumbers(const std::string& value) {
    auto stripped = [](std::string_view digits) {
        size_t z = 0;
        while (z + 1 < digits.size() && digits[z] == '0') ++z;
        return std::string(digits.substr(z));
    };
    if (auto u = Engine::ParseStrictUInt64(value); u && std::to_string(*u) != stripped(value))
        __builtin_trap();
    if (auto u = Engine::ParseStrictUInt32(value); u && std::to_string(*u) != stripped(value))
        __builtin_trap();
    if (auto i = Engine::ParseStrictInt64(value)) {
        std::string_view digits = value;
        bool negative = !digits.empty() && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        std::string expect = stripped(digits);
        if (negative && expect != "0") expect = "-" + expect;
        if (std::to_string(*i) != expect) __builtin_trap();
    }
}

// A range that reads is a well-formed one, and its own text reads the same.
void CheckContentRange(const std::string& value) {
    auto range = Engine::Http::ParseContentRange(value);
    if (!range) return;
    if (range->first.has_value() != range->last.has_value()) __builtin_trap();
    if (range->first && *range->first > *range->last) __builtin_trap();
    if (!range->first && !range->completeLength) __builtin_trap();
    auto number = [](const std::optional<uint64_t>& n) { return n ? std::to_string(*n) : std::string("*"); };
    std::string text = "bytes " + (range->first ? number(range->first) + "-" + number(range->last) : "*") +
                       "/" + number(range->completeLength);
    auto again = Engine::Http::ParseContentRange(text);
    if (!again || again->first != range->first || again->last != range->last ||
        again->completeLength != range->completeLength)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    g_folder = FuzzSupport::ScratchFolder("http");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const int kStatuses[] = {200, 206, 416, 301, 404, 204};
    const int status = kStatuses[data[0] % 6];
    const size_t onDisk = data[1];
    const Engine::Http::Headers headers =
        ParseHeaders(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    for (const auto& [name, value] : headers.Items()) {
        CheckStrictNumbers(value);
        CheckContentRange(value);
    }

    const std::string file = g_folder + "/file";
    const std::string validator = g_folder + "/validator";
    const std::vector<uint8_t> body(8, 'b');

    // Resuming a file of onDisk bytes.
    PrepareFile(file, onDisk);
    ::unlink(validator.c_str());
    {
        Engine::Http::FileHandler handler(file, Engine::Http::FileHandler::Mode::Resume, onDisk);
        handler.SetValidatorPath(validator);
        if (handler.OnResponse(status, headers)) (void)handler.ReceiveData(body);
        handler.CompleteContent(true);
    }
    // A validator kept for If-Range is one of the answer's own values.
    if (::access(validator.c_str(), F_OK) == 0) {
        std::string kept = ReadAll(validator);
        if (kept != headers.Get("ETag").value_or("") && kept != headers.Get("Last-Modified").value_or(""))
            __builtin_trap();
    }

    // The streaming layer's range handler over the same file.
    PrepareFile(file, onDisk);
    {
        auto request = Engine::Http::Request::Get("http://127.0.0.1/fuzz");
        Qvn::ResourceManagement::DownloadHandlerFileRange handler(
            file, *request, std::make_shared<Qvn::ResourceManagement::DownloadBuffer>(64));
        handler.OnResponse(status, headers);
        (void)handler.ReceiveData(body);
        handler.CompleteContent(true);
        if (handler.ContentHeaderReceived() && handler.FileSize() < onDisk) __builtin_trap();
    }
    return 0;
}
