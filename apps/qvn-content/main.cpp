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
#include "engine/CommandLine.hpp"
#include "engine/Log.hpp"

int main(int argc, char** argv) {
    Engine::CommandLine commandLine("qvn-content",
                                    "Builds asset bundles and their manifests from a content folder.");
    commandLine.Verb("build", "build bundles, manifests and a package folder")
        .Positional("source folder", "holds content.json; its \"file\" entries are relative to it")
        .Positional("out folder", "gets cdn/<platform>/... and package/AssetBundles/...");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;

    Engine::Log::SetConsole(false);
    QvnContent::BuildOptions options;
    options.sourceFolder = args->Positional(0);
    options.outFolder = args->Positional(1);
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
