// The back end's decoders of request bytes: query and form pairs, multipart bodies with the
// boundary taken from the input itself, JSON depth and the whole request decoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/qvn-backend/Http.hpp"
#include "apps/qvn-backend/WireCodec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    QvnBackend::WireLimits limits;
    limits.maxPartBytes = 1 << 16;
    std::string error;
    // First line: a Content-Type; the rest: the body.
    size_t eol = input.find('\n');
    std::string_view head = input.substr(0, eol == std::string_view::npos ? 0 : eol);
    std::string_view body = eol == std::string_view::npos ? input : input.substr(eol + 1);

    QvnBackend::ParsePairs(input, true, limits, &error);
    QvnBackend::ParsePairs(input, false, limits, &error);
    QvnBackend::PercentDecode(input, true);
    if (auto boundary = QvnBackend::MultipartBoundary(head))
        QvnBackend::ParseMultipart(body, *boundary, limits, &error);
    QvnBackend::ParseMultipart(body, "b", limits, &error);
    QvnBackend::JsonDepthWithin(input, limits.maxJsonDepth);

    QvnBackend::Request request;
    request.method = "POST";
    request.target = "/zel/auth2/echo?" + std::string(head);
    request.headers = {{"Content-Type", std::string(head)}};
    request.body = std::string(body);
    QvnBackend::DecodeRequest(request, limits, &error);
    return 0;
}
