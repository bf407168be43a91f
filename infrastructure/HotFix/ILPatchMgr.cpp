#include "infrastructure/HotFix/ILPatchMgr.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/Backtrace.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Module/ModuleIndex.hpp"
#include "engine/Module/PatchRuntime.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/PatchSettings.hpp"

namespace HotFix {
namespace {

std::vector<uint8_t> ReadAll(const std::shared_ptr<Qvn::ResourceManagement::TextAssetStream>& stream) {
    const auto bytes = stream->Bytes();
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    stream->Dispose();
    return out;
}

// The resource patch's bytes against the index of its folder; throws on a mismatch.
void CheckAgainstIndex(const std::string& fileName, std::span<const uint8_t> bytes) {
    const std::string indexPath = PatchSettings::OutputFolder() + "/" + HotFixMgr::IndexFileName;
    auto stream = ILPatchMgr::streamReader ? ILPatchMgr::streamReader(indexPath) : nullptr;
    if (!stream) throw AssemblyRefusedError("refused " + fileName + ": no index " + indexPath);
    std::string error;
    const auto index = Engine::ModuleIndex::Parse(ReadAll(stream), &error);
    if (!index) throw AssemblyRefusedError("refused " + fileName + ": " + error);
    error = index->Verify(fileName, bytes);
    if (!error.empty()) throw AssemblyRefusedError("refused " + error);
}

}  // namespace

void ILPatchMgr::Init(PatchStreamReader reader, PatchChecker checker, ErrorCallback onError, bool checkNew) {
    QVN_ASSERT_MAIN_THREAD();
    streamReader = std::move(reader);
    patchChecker = std::move(checker);
    doCheckNew = checkNew;
    try {
        for (const auto& name : PatchSettings::Assemblies()) LoadPatch(name);
    } catch (const std::exception& e) {
        try {
            if (onError)
                onError(e);
            else
                DefaultErrorCallback(e);
        } catch (...) {
            Engine::Log::Exception(Engine::DescribeException(std::current_exception()),
                                   Engine::CurrentBacktrace());
        }
        Engine::PatchRuntime::UnloadAll();
    }
}

bool ILPatchMgr::LoadPatch(const std::string& patchName) {
    if (patchName.empty()) return false;
    if (!Engine::PathSafety::IsSafeComponent(patchName)) {
        Engine::Log::Error("patch refused, not a file name: " + patchName);
        return false;
    }
    const std::string fileName = patchName + PatchFileSuffix;
    if (loadRawPatch()) {
        const std::string path = PatchSettings::PatchPath() + "/" + fileName;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) return false;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        in.close();
        Engine::Log::Info("loading raw patch " + patchName + " hotfix ...");
        Engine::PatchRuntime::Load(bytes, doCheckNew);
        return true;
    }
    if (patchChecker && !patchChecker(patchName)) return false;
    auto stream = streamReader ? streamReader(PatchSettings::OutputFolder() + "/" + fileName) : nullptr;
    if (!stream) return false;
    Engine::Log::Info("loading patch " + patchName + " hotfix ...");
    const auto bytes = ReadAll(stream);
    CheckAgainstIndex(fileName, bytes);
    Engine::PatchRuntime::Load(bytes, doCheckNew);
    return true;
}

bool ILPatchMgr::loadRawPatch() {
    std::error_code ec;
    return HotFixMgr::AllowRawFiles && std::filesystem::is_directory(PatchSettings::PatchPath(), ec);
}

void ILPatchMgr::DefaultErrorCallback(const std::exception& error) {
    Engine::Log::Error("Code patch failed, all patches will be unloaded: " + std::string(error.what()) +
                       "\r\n" + Engine::CurrentBacktrace());
}

}  // namespace HotFix
