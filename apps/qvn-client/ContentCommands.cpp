/*
 * Updates boot-time content from a content server, and loads single assets to print what they are.
 * Both verbs start a ClientRuntime and run one coroutine on its loop; the coroutine awaits
 * ResourceMgr::Init before it touches other resource state. For an update, the parsed sources
 * become the remote manifest, the changed bundles are downloaded, and the manifests are pulled and
 * refreshed before completeness is judged. The source objects are shared with that manifest, which
 * is how the coroutine sees the manifests pulled for them. Bad arguments end in exit code 2,
 * failures during the work in 1.
 */
#include "apps/qvn-client/ContentCommands.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "apps/qvn-client/ClientRuntime.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Text/Utf16.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/DisplayKey/DisplayKeyExtension.hpp"

namespace QvnClient {

namespace RM = Qvn::ResourceManagement;
using Qvn::ResourceMgr;

namespace {

// Bounds the whole coroutine of either verb, initialisation included: 15 minutes.
constexpr double kRunTimeoutSeconds = 900;

// The M in printed sizes is 1024 times 1024 bytes: 1572864 bytes print as 1.50M.
double Mebibytes(double bytes) { return bytes / 1024.0 / 1024.0; }

// Names match exactly, case included; other text must be a number from 0 to 4, which is cast
// straight to the enum. "inlogo" and "5" both give nothing. The bound 4 has to follow the enum if
// its values change.
std::optional<RM::UpdateType> ParseUpdateType(const std::string& text) {
    static const std::pair<const char*, RM::UpdateType> names[] = {
        {"Disabled", RM::UpdateType::UpdateDisabled}, {"OnDemand", RM::UpdateType::UpdateOnDemand},
        {"InLogo", RM::UpdateType::UpdateInLogo},     {"InGame", RM::UpdateType::UpdateInGame},
        {"InStore", RM::UpdateType::UpdateInStore},
    };
    for (const auto& [name, type] : names)
        if (text == name) return type;
    auto number = Engine::ParseStrictInt64(text);
    if (number && *number >= 0 && *number <= 4) return static_cast<RM::UpdateType>(*number);
    return std::nullopt;
}

// "name=version[:type]"; the type is a number (0 to 4) or its name, InLogo by default.
std::optional<std::string> ParseSource(const std::string& text, RM::BundleSource& out) {
    // Traced with "base=12:InGame": the name is "base", the rest "12:InGame", the colon at 2
    // yields the type InGame, and the erase leaves "12" as the version. An equals sign in first
    // place would mean an empty name and is refused.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return "--source wants name=version[:type], not '" + text + "'";
    out.name = text.substr(0, eq);
    std::string rest = text.substr(eq + 1);
    out.update_type = RM::UpdateType::UpdateInLogo;
    if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        auto type = ParseUpdateType(rest.substr(colon + 1));
        if (!type) return "--source " + text + ": unknown update type '" + rest.substr(colon + 1) + "'";
        out.update_type = *type;
        rest.erase(colon);
    }
    // Tested after the type is cut off, so "base=:InGame" is caught as well as "base=".
    if (rest.empty()) return "--source " + text + ": no version";
    // Both name folders of the manifest cache.
    if (!Engine::PathSafety::IsSafeComponent(out.name))
        return "--source " + text + ": the name must be one path component";
    // SplitVersions works on the stored version, so it is assigned before its pieces are checked.
    // On an error out is left partly filled, and the caller drops it.
    out.version = rest;
    for (const auto& piece : out.SplitVersions())
        if (!Engine::PathSafety::IsDecimal(piece))
            return "--source " + text + ": versions are decimal numbers";
    out.autoLoad = true;
    return std::nullopt;
}

std::string SourceText(const RM::BundleSource& s) { return s.name + " " + s.version; }

// The progress line: "{0:F2}M/{1:F2}M" and the bundle count; redrawn in place on a terminal,
// one line per finished bundle otherwise.
class ProgressLine {
public:
    explicit ProgressLine(size_t bundles) : m_bundles(bundles), m_tty(::isatty(STDOUT_FILENO) == 1) {}

    // Off a terminal a line appears only if a bundle finished since the last call, so two bundles
    // finishing before one call share a line. On a terminal each call may redraw.
    void Bytes(float downloaded, float total) {
        m_downloaded = downloaded;
        m_total = total;
        if (m_tty || m_pending) Draw();
        m_pending = false;
    }
    // A finished bundle is reported before its last bytes: its line waits for them.
    void BundleDone() {
        ++m_done;
        m_pending = true;
    }
    // Closes the line that was redrawn in place, so that later output starts on a row of its own.
    // Update calls it on failure too.
    void End() {
        if (m_tty && m_drawn) std::printf("\n");
        std::fflush(stdout);
    }

private:
    void Draw() {
        const std::string line =
            Engine::Format("{0:F2}M/{1:F2}M", Mebibytes(m_downloaded), Mebibytes(m_total)) + "  " +
            std::to_string(m_done) + "/" + std::to_string(m_bundles) + " bundles";
        // The terminal sequence returns to the first column and erases the row, so a shorter line
        // leaves no remains of a longer one. An unchanged line is skipped there; in a log each
        // finished bundle's line is kept.
        if (m_tty) {
            if (line == m_last) return;
            std::printf("\r\033[K  %s", line.c_str());
        } else {
            std::printf("  %s\n", line.c_str());
        }
        m_last = line;
        m_drawn = true;
        std::fflush(stdout);
    }

    size_t m_bundles;
    bool m_tty;
    size_t m_done = 0;
    float m_downloaded = 0, m_total = 0;
    std::string m_last;
    bool m_drawn = false;
    // Set by BundleDone and cleared by the next Bytes call, which by then has the new byte counts
    // to draw.
    bool m_pending = false;
};

// A default-constructed outcome means success. RunUpdate reads the message only when the exit code
// is not 0.
struct UpdateOutcome {
    UpdateOutcome() = default;
    UpdateOutcome(int code, std::string text) : exitCode(code), message(std::move(text)) {}
    int exitCode = 0;
    std::string message;
};

// The vector is taken by value so that it lives in the coroutine's frame across every co_await.
// Expected failures come back as an outcome with code 1; an exception passes through to
// ClientRuntime::Run, which turns it into the failure text.
Engine::Task<UpdateOutcome> Update(std::vector<std::shared_ptr<RM::BundleSource>> sources) {
    // Taken before Init, so the reported seconds include initialisation and the manifest pulls,
    // not just the download.
    const auto started = std::chrono::steady_clock::now();
    auto init = ResourceMgr::Init();
    co_await init;
    auto remote = std::make_shared<RM::BundleSourceManifest>();
    // Copies the pointers, not the sources: manifests pulled through the remote show up in the
    // objects examined below.
    remote->sources = sources;
    RM::BundleSourceMgr::SetRemote(remote);

    // The update pulls the boot-time manifests itself; pulling first tells what it will fetch
    // (a source record is pulled once).
    auto pullBoot = RM::BundleSourceMgr::Remote()->PullManifest(RM::UpdateType::UpdateInLogo);
    co_await pullBoot;
    // A version text can hold several pieces and each needs its manifest, so a source with two
    // versions and one manifest stops here. Sources of other types were not pulled yet and are
    // passed over.
    for (const auto& s : sources) {
        if (s->update_type != RM::UpdateType::UpdateInLogo) continue;
        if (!s->manifests || s->manifests->size() != s->SplitVersions().size())
            co_return UpdateOutcome{1, "cannot get the manifest of " + SourceText(*s) + " from " +
                                           ResourceMgr::RootPath() + " (is the content server reachable?)"};
    }
    // Read before the update runs; the closing summary prints these same two figures.
    const size_t count = RM::BundleManager::ChangedCount();
    const int64_t size = RM::BundleManager::GetChangedBundleSize();
    if (count == 0) {
        std::printf("nothing to download: every bundle is in the package or the download cache\n");
    } else {
        std::printf("downloading %zu bundles (%s)\n", count,
                    Engine::Format("{0:F2}M", Mebibytes(static_cast<double>(size))).c_str());
        // The length is passed as the precision, so the name need not end in a null byte.
        for (const auto& [name, data] : RM::BundleManager::GetChangedList())
            std::printf("  %.*s\n", static_cast<int>(name.size()), name.data());
    }
    std::fflush(stdout);

    ProgressLine progress(count);
    // The listener refers to the local progress line, so it has to be removed on each way out
    // after this point.
    const auto listen = ResourceMgr::AssetDownloaded().Add(
        [&](const std::string&, float, uint64_t) { progress.BundleDone(); });
    // Empty until the update reports its end. Only an explicit false is treated as failure below.
    std::optional<bool> finished;
    std::string lastError;
    auto update =
        ResourceMgr::UpdateChanges([&](float downloaded, float total) { progress.Bytes(downloaded, total); },
                                   [&](bool ok) { finished = ok; },
                                   [&](RM::RetrieveResult result) -> Engine::Task<void> {
                                       // Each failed attempt replaces the text, so the final
                                       // message names the latest one. If a retry succeeds, the
                                       // text stays but goes unused.
                                       lastError = result.Target.value_or("") + ": " + result.Error;
                                       if (result.Code == RM::ErrorCode::DiskFull)
                                           lastError += " (the disk is full)";
                                       std::fprintf(stderr, "\n  attempt failed: %s\n", lastError.c_str());
                                       co_return;
                                   });
    // The exception is held back until the listener is removed and the progress line ended, then
    // thrown on.
    std::exception_ptr error;
    try {
        co_await update;
    } catch (...) {
        error = std::current_exception();
    }
    ResourceMgr::AssetDownloaded().Remove(listen);
    progress.End();
    if (error) std::rethrow_exception(error);
    if (finished == std::optional<bool>(false))
        co_return UpdateOutcome{
            1, "the update failed: " + (lastError.empty() ? "a bundle could not be fetched" : lastError)};

    // As the boot flow does after the update: the complete manifests enter the merge.
    std::vector<RM::UpdateType> types;
    types.push_back(RM::UpdateType::UpdateInLogo);
    types.push_back(RM::UpdateType::UpdateInGame);
    types.push_back(RM::UpdateType::UpdateOnDemand);
    auto pull = ResourceMgr::PullManifest(std::move(types));
    co_await pull;
    ResourceMgr::Refresh();
    // A good report from the update is not enough: every InLogo source must have all its bundles
    // in the package or the cache. Other types are not held to this, since their bundles may still
    // be absent.
    for (const auto& s : sources)
        if (s->update_type == RM::UpdateType::UpdateInLogo &&
            !RM::BundleManager::IsAllBundlesInPackOrCached(s.get()))
            co_return UpdateOutcome{1, SourceText(*s) + " is still incomplete after the update"};

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string names;
    for (const auto& s : sources) {
        if (!names.empty()) names += ", ";
        names += SourceText(*s);
    }
    // With nothing to fetch, the earlier line has already said so, and only the content line
    // follows.
    if (count > 0)
        std::printf("downloaded %zu bundles (%s) in %s s\n", count,
                    Engine::Format("{0:F2}M", Mebibytes(static_cast<double>(size))).c_str(),
                    Engine::Format("{0:F2}", seconds).c_str());
    std::printf("content is now %s (%zu bundles known)\n", names.c_str(), RM::BundleManager::Datas().size());
    co_return UpdateOutcome{};
}

// One line per asset: path, kind and size; a text's first line.
std::string Describe(const std::string& path, const std::shared_ptr<Engine::AssetObject>& object) {
    using Engine::AssetKind;
    std::string line = path + "  " + Engine::AssetKindName(object->Kind());
    // The static casts rest on Kind() matching the object's real class, so a new case must cast to
    // the class of its own kind. Kinds without a case print just path and kind.
    switch (object->Kind()) {
        case AssetKind::TextAsset: {
            auto text = std::static_pointer_cast<Engine::TextAsset>(object)->Text();
            // Without a newline the find returns npos and the whole text is taken. A text of
            // "a\r\nb" gives "a", while the size printed still counts all 4 bytes.
            std::string first(text.substr(0, text.find('\n')));
            if (!first.empty() && first.back() == '\r') first.pop_back();
            // Control characters other than tab would disturb the terminal, so such a line prints
            // as (binary). The test for c >= 0 spares the bytes of multi-byte UTF-8 characters,
            // which are negative where char is signed.
            const bool printable =
                Engine::Utf16::IsValidUtf8(first) && std::none_of(first.begin(), first.end(), [](char c) {
                    return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F;
                });
            line += "  " + std::to_string(text.size()) + " bytes  " +
                    (printable ? "\"" + first + "\"" : "(binary)");
            break;
        }
        case AssetKind::Texture2D: {
            auto t = std::static_pointer_cast<Engine::Texture2D>(object);
            line += "  " + std::to_string(t->Width()) + "x" + std::to_string(t->Height()) + " " +
                    t->Format() + "  " + std::to_string(t->Data().size()) + " bytes";
            break;
        }
        case AssetKind::Sprite: {
            auto s = std::static_pointer_cast<Engine::Sprite>(object);
            line += "  " + Engine::Format("{0}x{1}", s->GetRect().width, s->GetRect().height);
            // A sprite may have no texture; the line then ends at its size.
            if (s->Texture()) line += " of texture " + s->Texture()->Name();
            break;
        }
        case AssetKind::SpriteAtlas:
            line += "  " +
                    std::to_string(std::static_pointer_cast<Engine::SpriteAtlas>(object)->SpriteCount()) +
                    " sprites";
            break;
        case AssetKind::Prefab: {
            // The cast pointer is a temporary, but object still owns the prefab, so the reference
            // stays good. The count covers direct children only.
            const auto& root = std::static_pointer_cast<Engine::PrefabAsset>(object)->Root();
            line += "  root \"" + root.name + "\", " + std::to_string(root.children.size()) + " children";
            break;
        }
        case AssetKind::Data: {
            auto d = std::static_pointer_cast<Engine::DataAsset>(object);
            line += "  " + d->TypeName() + "  " + std::to_string(d->Json().size()) + " bytes";
            break;
        }
        default:
            break;
    }
    return line;
}

// A path that fails does not stop the rest. With three paths and one missing, two descriptions go
// to standard output, one reason to standard error, and the result is 1.
Engine::Task<int> Load(std::vector<std::string> paths) {
    auto init = ResourceMgr::Init();
    co_await init;
    int missing = 0;
    // A copy, because a display key is replaced by the asset path it resolves to.
    for (std::string path : paths) {
        // "dk:<key>": the asset the display key names.
        if (path.starts_with("dk:")) {
            // Parsed as 64 bits and checked before narrowing: "dk:2147483648" is refused instead
            // of wrapping to a negative key.
            auto key = Engine::ParseStrictInt64(std::string_view(path).substr(3));
            if (!key || *key < INT32_MIN || *key > INT32_MAX) {
                std::fprintf(stderr, "qvn-client: %s is not a display key\n", path.c_str());
                ++missing;
                continue;
            }
            std::string target =
                Qvn::Displaykey::DisplayKeyExtension::ToDisplayKeyAssetPath(static_cast<int32_t>(*key));
            std::printf("%s -> %s\n", path.c_str(), target.empty() ? "(none)" : target.c_str());
            if (target.empty()) {
                ++missing;
                continue;
            }
            path = std::move(target);
        }
        // Asking for the base class accepts an asset of whatever kind; Describe sorts out the kind
        // afterwards.
        auto object = ResourceMgr::LoadResource<Engine::AssetObject>(path);
        if (!Engine::IsAlive(object)) {
            // The bundle name is looked up only to choose the reason: a path that a bundle lists
            // failed in loading, another is unknown to the manifests.
            std::fprintf(stderr, "qvn-client: cannot load %s: %s\n", path.c_str(),
                         RM::BundleManager::GetBundleName(path) ? "its bundle could not be loaded"
                                                                : "no bundle holds it");
            ++missing;
            continue;
        }
        std::printf("%s\n", Describe(path, object).c_str());
    }
    co_return missing == 0 ? 0 : 1;
}

}  // namespace

// ClientRuntime::Start reads --cdn for both verbs; RunUpdate insists on it, while load can do
// without.
void DeclareContentVerbs(Engine::CommandLine& commandLine) {
    commandLine.Verb("update", "bring boot-time content up to date from a content server")
        .Option("cdn", "URL", "the content server's root (its <platform>/manifest and <platform>/content)")
        .RepeatedOption(
            "source", "NAME=VERSION[:TYPE]",
            "a source to update; TYPE 0-4 or Disabled, OnDemand, InLogo (default), InGame, InStore");
    commandLine
        .Verb("load",
              "load assets by path (or dk:KEY, a display key) and print kind and size (texts: their first "
              "line)")
        .Option("cdn", "URL", "where to fetch a bundle that is not on this machine")
        .RestPositionals("asset path", "the assets to load; dk:KEY loads the asset a display key names", 1);
}

// The sources are parsed before the runtime starts, so a bad one is refused before any folder is
// created. Order is kept and repeated names are not merged.
int RunUpdate(const Args& args) {
    auto cdn = args.Value("cdn");
    if (!cdn || cdn->empty()) return UsageError("update needs --cdn URL");
    if (args.Values("source").empty())
        return UsageError("update needs at least one --source name=version[:type]");
    std::vector<std::shared_ptr<RM::BundleSource>> sources;
    for (const auto& text : args.Values("source")) {
        auto source = std::make_shared<RM::BundleSource>();
        if (auto why = ParseSource(text, *source)) return UsageError(*why);
        sources.push_back(source);
    }
    ClientRuntime runtime;
    if (auto why = runtime.Start(args)) return UsageError(*why);
    // Printed after Start, which sets the root without its trailing slashes. The flush puts the
    // line out before the long run begins.
    std::printf("content server %s, data folder %s\n", ResourceMgr::RootPath().c_str(),
                Engine::Application::PersistentDataPath().c_str());
    std::fflush(stdout);
    // Two levels of failure: an empty result means the coroutine threw or ran out of time, and a
    // filled one with a non-zero code carries the message Update wrote itself.
    auto outcome = runtime.Run(Update(std::move(sources)), kRunTimeoutSeconds);
    if (!outcome) return Failure(runtime.FailureText());
    if (outcome->exitCode != 0) {
        std::fprintf(stderr, "qvn-client: %s\n", outcome->message.c_str());
        return outcome->exitCode;
    }
    return 0;
}

int RunLoad(const Args& args) {
    ClientRuntime runtime;
    if (auto why = runtime.Start(args)) return UsageError(*why);
    // The coroutine's own result becomes the exit code, so 1 can mean missing assets as well as a
    // fault or time-out; only the latter two print FailureText.
    auto code = runtime.Run(Load(args.Positionals()), kRunTimeoutSeconds);
    if (!code) return Failure(runtime.FailureText());
    return *code;
}

}  // namespace QvnClient
