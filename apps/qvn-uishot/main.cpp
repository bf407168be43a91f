// qvn-uishot: renders a UI template to a PNG, and compares two PNGs.
//
//   qvn-uishot render (--bundle FILE --asset PATH | --template FILE) --out FILE.png
//                     [--screen 1920x1080] [--frames N]
//   qvn-uishot compare A.png B.png [--tolerance N] [--diff FILE.png]
//
// render: the template (a prefab in a bundle built by qvn-content, or its JSON <object>
// form: {"name", "active", "components": [{"type", "fields": {...}}], "children": [...]})
// is instantiated on a screen of that size and drawn after N frames (default 1).
// compare: prints "differing pixels: N" (a pixel differs when a channel differs by more
// than the tolerance, default 0), writes the differing pixels in red on a dimmed copy of A
// to --diff, and exits 0 when N is 0, 1 when it is not, 2 on an error.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "apps/ToolSupport/TemplateJson.hpp"
#include "apps/ToolSupport/ToolFiles.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

namespace {

int Usage(const std::string& reason = {}) {
    if (!reason.empty()) std::cerr << "qvn-uishot: " << reason << "\n";
    std::cerr << "usage: qvn-uishot render (--bundle FILE --asset PATH | --template FILE) --out FILE.png "
                 "[--screen WxH] [--frames N]\n"
                 "       qvn-uishot compare A.png B.png [--tolerance N] [--diff FILE.png]\n";
    return 2;
}

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
    bool help = false;
    std::string error;
};

// "--opt value" and "--opt=value".
Args Parse(int argc, char** argv, const std::vector<std::string>& known) {
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s == "--help" || s == "-h") {
            a.help = true;
            continue;
        }
        if (s.rfind("--", 0) != 0) {
            a.positional.push_back(s);
            continue;
        }
        std::string name = s.substr(2), value;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            a.error = "--" + name + " needs a value";
            return a;
        }
        bool ok = false;
        for (const auto& k : known) ok = ok || k == name;
        if (!ok) {
            a.error = "unknown option --" + name;
            return a;
        }
        a.options[name] = value;
    }
    return a;
}

bool ParseCount(const std::string& text, int lo, int hi, int& out) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        if (used != text.size() || v < lo || v > hi) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

int Render(const Args& a) {
    auto opt = [&](const char* k) { return a.options.contains(k) ? a.options.at(k) : std::string(); };
    if (opt("out").empty()) return Usage("render needs --out");
    const bool fromBundle = !opt("bundle").empty();
    if (fromBundle == !opt("template").empty())
        return Usage("render needs either --bundle and --asset or --template");
    int frames = 1;
    if (!opt("frames").empty() && !ParseCount(opt("frames"), 1, 100000, frames)) return Usage("bad --frames");
    if (!opt("screen").empty()) {
        const auto size = Engine::Screen::ParseSize(opt("screen"));
        if (!size) return Usage("bad --screen (expected WIDTHxHEIGHT)");
        Engine::Screen::SetSize(size->first, size->second);
    }
    Engine::Loop loop;
    Engine::ObjectTemplate tpl;
    std::shared_ptr<Engine::AssetBundle> bundle;
    try {
        if (fromBundle) {
            if (opt("asset").empty()) return Usage("--bundle needs --asset");
            bundle = Engine::AssetBundle::LoadFromFile(opt("bundle"));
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
    auto built = Engine::ComponentFields::Build(tpl);
    auto live = Engine::Instantiate(*built);
    for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    const std::string error = Engine::ImageCodec::WritePng(opt("out"), Engine::UIRenderer::ScreenImage());
    if (bundle) bundle->Unload(true);
    if (!error.empty()) {
        std::cerr << "qvn-uishot: error: cannot write " << opt("out") << ": " << error << "\n";
        return 2;
    }
    std::cout << "wrote " << opt("out") << " (" << Engine::Screen::Width() << "x" << Engine::Screen::Height()
              << ")\n";
    return 0;
}

int Compare(const Args& a) {
    if (a.positional.size() != 2) return Usage("compare needs two PNG files");
    int tolerance = 0;
    if (a.options.contains("tolerance") && !ParseCount(a.options.at("tolerance"), 0, 255, tolerance))
        return Usage("bad --tolerance (0 to 255)");
    std::string error;
    auto x = Engine::ImageCodec::DecodeFile(a.positional[0], &error);
    if (!x) {
        std::cerr << "qvn-uishot: error: " << a.positional[0] << ": " << error << "\n";
        return 2;
    }
    auto y = Engine::ImageCodec::DecodeFile(a.positional[1], &error);
    if (!y) {
        std::cerr << "qvn-uishot: error: " << a.positional[1] << ": " << error << "\n";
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
    if (a.options.contains("diff")) {
        const std::string e = Engine::ImageCodec::WritePng(a.options.at("diff"), diff);
        if (!e.empty()) {
            std::cerr << "qvn-uishot: error: cannot write " << a.options.at("diff") << ": " << e << "\n";
            return 2;
        }
    }
    std::cout << "differing pixels: " << count << "\n";
    return count == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        Usage();
        return 0;
    }
    if (command == "render") {
        const Args a = Parse(argc, argv, {"bundle", "asset", "template", "out", "screen", "frames"});
        if (a.help) return Usage(), 0;
        if (!a.error.empty()) return Usage(a.error);
        if (!a.positional.empty()) return Usage("unexpected argument " + a.positional[0]);
        return Render(a);
    }
    if (command == "compare") {
        const Args a = Parse(argc, argv, {"tolerance", "diff"});
        if (a.help) return Usage(), 0;
        if (!a.error.empty()) return Usage(a.error);
        return Compare(a);
    }
    return Usage("unknown command " + command);
}
