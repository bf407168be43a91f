// qvn-content: builds asset bundles and manifests from a content folder.
//
//   qvn-content build <source folder> <out folder>
//
// The source folder holds content.json (format in ContentBuilder.cpp). The out folder gets
//   cdn/<platform>/content/<hash[0..2]>/<hash>     every bundle, named by its content hash
//   cdn/<platform>/manifest/<source>/<version>     one bundle manifest per source version
//   package/AssetBundles/<bundle name>             bundles shipped in the package
//   package/AssetBundles/<source>                  package copies of the shipped manifests
//   package/AssetBundles/SourceManifest            the package's source manifest
#include <cstdio>
#include <iostream>
#include <string>

#include "apps/qvn-content/ContentBuilder.hpp"
#include "engine/Log.hpp"

namespace {
int Usage() {
    std::cerr << "usage: qvn-content build <source folder> <out folder>\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "build") return Usage();
    Engine::Log::SetConsole(false);
    QvnContent::BuildOptions options;
    options.sourceFolder = argv[2];
    options.outFolder = argv[3];
    options.onWritten = [](const std::filesystem::path& p, uintmax_t size) {
        std::cout << "wrote " << p.string() << " (" << size << " bytes)\n";
    };
    try {
        auto summary = QvnContent::Build(options);
        std::cout << "built " << summary.bundles << " bundles, " << summary.manifests << " manifests, "
                  << summary.files << " files\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "qvn-content: error: " << e.what() << "\n";
        return 1;
    }
}
