// qvn-content: builds asset bundles and manifests from a content folder.
//
//   qvn-content build <source folder> <out folder>
//   qvn-content build <kind> <in.json> <out>        one manifest, source manifest or web-assets index
//   qvn-content dump <kind> <file>                  the same files as JSON on standard output
//   qvn-content audio <audio.json> <out folder>     the audio folder (AudioFolder.hpp)
//   qvn-content sdkupdate <module> <out.zip> --key <private.pem>
//                                                   an SDK update package, signed; prints its MD5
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

#include "apps/qvn-content/AudioFolder.hpp"
#include "apps/qvn-content/ContentBuilder.hpp"
#include "apps/qvn-content/ContentFormats.hpp"
#include "apps/qvn-content/SdkUpdatePack.hpp"
#include "engine/CommandLine.hpp"
#include "engine/Log.hpp"

int main(int argc, char** argv) {
    const auto& kinds = QvnContent::ContentFormats();
    std::string kindHelp;
    for (const auto& k : kinds) kindHelp += "\n  " + k.name + ": " + k.summary;
    Engine::CommandLine commandLine(
        "qvn-content",
        "Builds asset bundles and their manifests from a content folder, and dumps or builds\n"
        "single resource files as JSON. Kinds:" +
            kindHelp);
    commandLine.Verb("build", "build a content folder, or one file of a kind from JSON")
        .Positional("source folder|kind",
                    "a folder holding content.json, or a kind (" + QvnTools::KindNames(kinds) + ")")
        .Positional("out folder|in.json", "the folder that gets cdn/ and package/, or the kind's JSON")
        .OptionalPositional("out", "with a kind: the file to write");
    commandLine.Verb("audio", "build the audio folder (tables and banks) from a JSON description")
        .Positional("audio.json", "the description")
        .Positional("out folder", "the folder that gets the platform's audio files");
    commandLine
        .Verb("sdkupdate", "pack and sign an SDK update; prints the package's MD5 for its x-amz-meta-md5")
        .Positional("module", "the update module (a shared library)")
        .Positional("out.zip", "the package to write")
        .Option("key", "private.pem", "the Ed25519 private key (PEM) that signs the module");
    commandLine.Verb("dump", "print every field of a file as JSON")
        .Positional("kind", QvnTools::KindNames(kinds))
        .Positional("file", "the file to read");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;

    Engine::Log::SetConsole(false);
    if (args->Verb() == "dump")
        return QvnTools::RunDump("qvn-content", kinds, args->Positional(0), args->Positional(1));
    if (args->Verb() == "sdkupdate") {
        if (!args->Has("key")) {
            std::cerr << "qvn-content: missing --key\n" << commandLine.Usage("sdkupdate") << "\n";
            return 2;
        }
        try {
            std::cout << QvnContent::PackSdkUpdate(args->Positional(0), *args->Value("key"),
                                                   args->Positional(1))
                      << "\n";
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "qvn-content: error: " << e.what() << "\n";
            return 1;
        }
    }
    if (args->Verb() == "audio") {
        try {
            auto built = QvnContent::BuildAudioFolder(args->Positional(0), args->Positional(1));
            std::cout << "built " << built.banks << " banks, " << built.files << " files\n";
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "qvn-content: error: " << e.what() << "\n";
            return 1;
        }
    }
    if (args->Positionals().size() == 3)
        return QvnTools::RunBuild("qvn-content", kinds, args->Positional(0), args->Positional(1),
                                  args->Positional(2));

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
