// qvn-uishot: renders a UI template to a PNG, and compares two PNGs.
//
//   qvn-uishot render (--bundle FILE --asset PATH | --template FILE) --out FILE.png
//                     [--screen 1920x1080] [--frames N] [--strict]
//   qvn-uishot compare A.png B.png [--tolerance N] [--diff FILE.png]
//
// render: the template (a prefab in a bundle built by qvn-content, or its JSON <object>
// form: {"name", "active", "components": [{"type", "fields": {...}}], "children": [...]})
// is instantiated on a screen of that size and drawn after N frames (default 1). Each mistake
// of the template (unknown component type or field, a bad value, a missing asset) is one
// warning line naming the object and the field; --strict makes any of them exit 1.
// compare: prints "differing pixels: N" (a pixel differs when a channel differs by more
// than the tolerance, default 0), writes the differing pixels in red on a dimmed copy of A
// to --diff, and exits 0 when N is 0, 1 when it is not, 2 on an error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/ToolSupport/TemplateJson.hpp"
#include "apps/ToolSupport/ToolFiles.hpp"
#include "core/Runtime/Scene/CoreComponentFields.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/CommandLine.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"

namespace {

using Args = Engine::CommandLineArgs;

// Inputs are read whole through the shared bounded reader (a device or a FIFO is refused, not
// read without end); outputs go into place atomically.
constexpr std::size_t kMaxImageBytes = 256u << 20;
constexpr std::size_t kMaxBundleBytes = 1024u << 20;

std::optional<Engine::PixelImage> ReadPng(const std::string& path, std::string& error) {
    std::string bytes;
    if (error = QvnTools::ReadInputFile(path, kMaxImageBytes, bytes); !error.empty()) return std::nullopt;
    auto image = Engine::ImageCodec::Decode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        &error);
    if (!image && error.empty()) error = "not an image";
    return image;
}

std::string WritePng(const std::string& path, const Engine::PixelImage& image) {
    std::string error;
    const std::vector<std::uint8_t> png = Engine::ImageCodec::EncodePng(image, &error);
    if (png.empty()) return error.empty() ? "cannot encode the image" : error;
    Engine::AtomicWriteOptions options;
    options.sync = false;
    return Engine::WriteFileAtomic(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), options);
}

// A command-line mistake found after the parse: the reason and the verb's usage, exit 2.
int Usage(const Engine::CommandLine& commandLine, std::string_view verb, const std::string& reason) {
    std::cerr << "qvn-uishot: " << reason << "\n" << commandLine.Usage(verb) << "\n";
    return 2;
}

int Render(const Engine::CommandLine& commandLine, const Args& a) {
    auto opt = [&](const char* k) { return a.ValueOr(k, ""); };
    auto usage = [&](const std::string& reason) { return Usage(commandLine, "render", reason); };
    if (opt("out").empty()) return usage("render needs --out");
    const bool fromBundle = !opt("bundle").empty();
    if (fromBundle == !opt("template").empty())
        return usage("render needs either --bundle and --asset or --template");
    int64_t frames = 1;
    std::string error;
    if (!a.Integer("frames", 1, 100000, frames, error)) return usage(error);
    if (!opt("screen").empty()) {
        const auto size = Engine::Screen::ParseSize(opt("screen"));
        if (!size) return usage("bad --screen (expected WIDTHxHEIGHT)");
        Engine::Screen::SetSize(size->first, size->second);
    }
    Engine::Loop loop;
    Engine::ObjectTemplate tpl;
    std::shared_ptr<Engine::AssetBundle> bundle;
    try {
        if (fromBundle) {
            if (opt("asset").empty()) return usage("--bundle needs --asset");
            std::string bytes;
            if (auto why = QvnTools::ReadInputFile(opt("bundle"), kMaxBundleBytes, bytes); !why.empty())
                throw std::runtime_error(why);
            bundle =
                Engine::AssetBundle::LoadFromMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            if (!bundle) throw std::runtime_error("cannot load bundle " + opt("bundle"));
            auto prefab = bundle->LoadAsset<Engine::PrefabAsset>(opt("asset"), Engine::AssetKind::Prefab);
            if (!prefab) throw std::runtime_error("no template " + opt("asset") + " in the bundle");
            tpl = prefab->Root();
        } else {
            std::string text;
            if (auto why = QvnTools::ReadInputFile(opt("template"), 16 << 20, text); !why.empty())
                throw std::runtime_error(why);
            if (auto why = QvnTools::ParseTemplateJson(text, tpl); !why.empty())
                throw std::runtime_error(opt("template") + ": " + why);
        }
    } catch (const std::exception& e) {
        std::cerr << "qvn-uishot: error: " << e.what() << "\n";
        return 2;
    }
    std::vector<std::string> mistakes;
    QvnTools::CheckTemplate(tpl, tpl.name, bundle, mistakes);
    for (const auto& m : mistakes) std::cerr << "qvn-uishot: warning: " << m << "\n";
    if (!mistakes.empty() && a.Has("strict")) {
        std::cerr << "qvn-uishot: " << mistakes.size()
                  << " template mistake(s); nothing written (--strict)\n";
        if (bundle) bundle->Unload(true);
        return 1;
    }
    auto built = Engine::ComponentFields::Build(tpl, bundle);
    // A text that cannot be drawn says why (the default font missing, most likely).
    std::vector<std::pair<const Engine::SceneObject*, std::string>> stack{{built.get(), tpl.name}};
    while (!stack.empty()) {
        auto [o, path] = stack.back();
        stack.pop_back();
        for (const auto& c : o->Components())
            if (auto* text = dynamic_cast<const Engine::Text*>(c.get()); text && !text->GetFont()) {
                std::string why;
                Engine::Font::Default(&why);
                mistakes.push_back(path + ": " + Engine::ComponentFields::Of(*text)->fullName +
                                   " draws nothing: no font (" + why + ")");
                std::cerr << "qvn-uishot: warning: " << mistakes.back() << "\n";
            }
        for (const auto& child : o->Children()) stack.emplace_back(child.get(), path + "/" + child->Name());
    }
    if (!mistakes.empty() && a.Has("strict")) return 1;
    auto live = Engine::Instantiate(*built);
    for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    const std::string writeError = WritePng(opt("out"), Engine::UIRenderer::ScreenImage());
    if (bundle) bundle->Unload(true);
    if (!writeError.empty()) {
        std::cerr << "qvn-uishot: error: cannot write " << opt("out") << ": " << writeError << "\n";
        return 2;
    }
    std::cout << "wrote " << opt("out") << " (" << Engine::Screen::Width() << "x" << Engine::Screen::Height()
              << ")\n";
    return 0;
}

int Compare(const Engine::CommandLine& commandLine, const Args& a) {
    int64_t tolerance = 0;
    std::string error;
    if (!a.Integer("tolerance", 0, 255, tolerance, error)) return Usage(commandLine, "compare", error);
    auto x = ReadPng(a.Positional(0), error);
    if (!x) {
        std::cerr << "qvn-uishot: error: " << a.Positional(0) << ": " << error << "\n";
        return 2;
    }
    auto y = ReadPng(a.Positional(1), error);
    if (!y) {
        std::cerr << "qvn-uishot: error: " << a.Positional(1) << ": " << error << "\n";
        return 2;
    }
    if (x->width != y->width || x->height != y->height) {
        std::cerr << "qvn-uishot: error: sizes differ (" << x->width << "x" << x->height << " and "
                  << y->width << "x" << y->height << ")\n";
        return 2;
    }
    Engine::PixelImage diff = *x;
    long long count = 0;
    for (std::size_t i = 0; i < x->pixels.size(); ++i) {
        const auto p = x->pixels[i], q = y->pixels[i];
        const int d =
            std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
        if (d > tolerance) {
            ++count;
            diff.pixels[i] = {255, 0, 0, 255};
        } else {
            diff.pixels[i] = {static_cast<std::uint8_t>(p.r / 4), static_cast<std::uint8_t>(p.g / 4),
                              static_cast<std::uint8_t>(p.b / 4), 255};
        }
    }
    if (auto diffFile = a.Value("diff")) {
        const std::string e = WritePng(*diffFile, diff);
        if (!e.empty()) {
            std::cerr << "qvn-uishot: error: cannot write " << *diffFile << ": " << e << "\n";
            return 2;
        }
    }
    std::cout << "differing pixels: " << count << "\n";
    return count == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    // The framework's widgets and windows are known to templates by name, as in the client.
    Qvn::RegisterCoreComponentFields();
    Engine::CommandLine commandLine("qvn-uishot", "Renders a UI template to a PNG, and compares two PNGs.");
    commandLine
        .Verb("render",
              "instantiate a template (a prefab in a bundle, or its JSON form) on a screen and write it as a "
              "PNG")
        .Option("bundle", "FILE", "a bundle built by qvn-content holding the template")
        .Option("asset", "PATH", "the template's asset path in the bundle")
        .Option("template", "FILE", "the template's JSON form instead of a bundle")
        .Option("out", "FILE.png", "the PNG to write")
        .Option("screen", "WxH", "screen size (default 1920x1080)")
        .Option("frames", "N", "frames run before drawing (default 1)")
        .Flag("strict", "exit 1 without writing when the template has mistakes (each is a warning line)");
    commandLine.Verb("compare", "count the pixels that differ; exit 0 when none, 1 when some, 2 on an error")
        .Positional("A.png", "the first image")
        .Positional("B.png", "the second image")
        .Option("tolerance", "N", "a channel may differ by this much, 0 to 255 (default 0)")
        .Option("diff", "FILE.png", "write the differing pixels in red on a dimmed copy of A");
    int exitCode = 0;
    auto args = commandLine.ParseMain(argc, argv, exitCode);
    if (!args) return exitCode;
    if (args->Verb() == "render") return Render(commandLine, *args);
    return Compare(commandLine, *args);
}
