#pragma once
// The method-patch loader: applies the downloaded patch of every assembly that
// PatchSettings lists (assembly name + ".patch.bytes") through the patching runtime
// (engine/Module/PatchRuntime.hpp). The first failure unloads every applied patch and goes
// to the error handler; Init itself never throws.
//
// Resource patches lie in OutputFolder, read through the stream opener, and must match the
// index OutputFolder + "/" + HotFixMgr::IndexFileName (size and SHA-256) before they are
// applied; a mismatch is a failure. Raw patches, files in PatchSettings::PatchPath(), are
// honoured only while HotFixMgr::AllowRawFiles is set; then that folder's existence hides
// every resource patch. Main thread.

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "resources/Runtime/Asset/TextAssetExtract.hpp"

namespace HotFix {

class ILPatchMgr {
public:
    using PatchStreamReader =
        std::function<std::shared_ptr<Qvn::ResourceManagement::TextAssetStream>(const std::string& path)>;
    using PatchChecker = std::function<bool(const std::string& patchName)>;
    using ErrorCallback = std::function<void(const std::exception& error)>;

    static constexpr const char* PatchFileSuffix = ".patch.bytes";

    static inline PatchStreamReader streamReader;
    static inline PatchChecker patchChecker;  // may be empty
    static inline bool doCheckNew = false;

    // Stores the three settings, then applies the patch of every listed assembly in order.
    static void Init(PatchStreamReader reader, PatchChecker checker, ErrorCallback onError, bool checkNew);
    // Applies one assembly's patch; true when applied. Throws when the patch fails.
    static bool LoadPatch(const std::string& patchName);
    // The raw patch folder exists (and raw files are allowed).
    static bool loadRawPatch();
    // Logs the failure with its message and stack.
    static void DefaultErrorCallback(const std::exception& error);
};

}  // namespace HotFix
