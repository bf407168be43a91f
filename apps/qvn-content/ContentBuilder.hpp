#pragma once
// Builds bundles, bundle manifests, source manifests, a content-server tree and a package
// folder from a content description (content.json in a source folder).

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace QvnContent {

// Bad input: the message names the file, the entry and what is wrong.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BuildOptions {
    std::filesystem::path sourceFolder;  // holds content.json; "file" entries are relative to it
    std::filesystem::path outFolder;     // gets cdn/ and package/
    // Called once per file written, with its path and size.
    std::function<void(const std::filesystem::path&, uintmax_t)> onWritten;
};

struct BuildSummary {
    int bundles = 0;
    int manifests = 0;
    int files = 0;
};

// Throws ContentError on bad input, std::exception on I/O failures.
BuildSummary Build(const BuildOptions& options);

}  // namespace QvnContent
