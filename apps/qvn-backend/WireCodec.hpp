#pragma once
// Decoders of request bytes: percent-encoded queries, URL-encoded forms, multipart forms
// (RFC 7578 on RFC 2046) and the JSON nesting check. Every count and length is capped before
// anything is stored; a decoder answers nullopt with a reason instead of a partial result.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QvnBackend {

struct WireLimits {
    size_t maxFields = 512;            // query pairs, form fields or multipart parts
    size_t maxPartBytes = 4u << 20;    // one multipart part's content
    size_t maxPartHeaderBytes = 8192;  // one part's header block
    size_t maxPartHeaders = 32;        // header lines of one part
    size_t maxJsonDepth = 64;          // nesting of a JSON body
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct FormField {
    std::string name;
    std::string value;
    std::string fileName;  // multipart only; empty when the part named no file
    std::string contentType;
    bool hasFileName = false;
};

// Percent-decodes `text`; '+' becomes a space only when plusIsSpace. A '%' not followed by two
// hex digits fails.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// "a=1&b=2" into ordered pairs (a name without "=" has an empty value; empty pieces skipped).
// `plusIsSpace` is true for form bodies, false for URL queries.
std::optional<Pairs> ParsePairs(std::string_view text, bool plusIsSpace, const WireLimits& limits,
                                std::string* error);

// The boundary parameter of a multipart Content-Type, unquoted; nullopt when missing or invalid.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// Splits a multipart/form-data body into its fields, in order.
std::optional<std::vector<FormField>> ParseMultipart(std::string_view body, std::string_view boundary,
                                                     const WireLimits& limits, std::string* error);

// True when a JSON text nests objects and arrays no deeper than maxDepth (strings skipped).
bool JsonDepthWithin(std::string_view text, size_t maxDepth);

// Lower-cases ASCII letters.
std::string AsciiLower(std::string_view text);

}  // namespace QvnBackend
