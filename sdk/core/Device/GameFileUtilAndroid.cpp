/*
 * Reads, writes, lists and splits file paths, reporting most failures as false or empty text plus
 * a log line instead of an exception. FileExist, both Save forms, FileRemove and AppendFile take a
 * path below the write folder and resolve it through FilePath; the other file calls use the path
 * as given. Whole-file writes go through Replace, so their content is swapped in by one atomic
 * write, while AppendFile extends an existing file in place. The only state kept here is the
 * storage permission flag.
 */
#include "sdk/core/Device/GameFileUtilAndroid.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engine/File/AtomicFile.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

namespace fs = std::filesystem;
using Utils::LogUtil;

// Shared by the whole process and false at start; atomic so threads can read and set it without a
// lock.
std::atomic<bool> mCanWriteStorage{false};

// With no logger the message is dropped, so the file methods work either way; Warn and Error do
// the same.
void Log(const std::string& text) {
    if (auto* log = LogUtil::I()) log->Log(text);
}
void Warn(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogWarning(text);
}
void Error(const std::string& text) {
    if (auto* log = LogUtil::I()) log->LogError(text);
}

// True for regular files only, so a folder gives false. The error_code overload turns a failed
// lookup into false instead of a throw.
bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Turns the returned error text into an exception, so callers handle write and folder failures in
// one catch block.
void Replace(const std::string& path, std::string_view bytes) {
    const std::string error = Engine::WriteFileAtomic(path, bytes);
    if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace

std::string GameFileUtilAndroid::GetAndroidExternalStoragePath() {
    try {
        Engine::JavaClass environment("android.os.Environment");
        Engine::JavaObject dir = environment.CallStatic<Engine::JavaObject>("getExternalStorageDirectory");
        const std::string path = dir.Call<std::string>("getAbsolutePath");
        Log("ExternalStoragePath is " + path);
        return path;
    } catch (const std::exception& e) {
        Log(e.what());
        return {};
    }
}

// Joins without adding a separator, so root or filepath must supply the slash. An empty root gives
// "" rather than filepath alone, which would point outside the write folder.
std::string GameFileUtilAndroid::GetWritePath(const std::string& filepath) {
    const std::string root = GetWriteDir();
    return root.empty() ? std::string() : root + filepath;
}

std::string GameFileUtilAndroid::FilePath(const std::optional<std::string>& filepath) {
    if (!filepath || filepath->empty()) return {};
    return GetWritePath(*filepath);
}

bool GameFileUtilAndroid::FileExist(const std::optional<std::string>& filepath) {
    std::string ignored;
    return FileExist(filepath, ignored);
}

// outFullPath is written only on success; on false it keeps the caller's value.
bool GameFileUtilAndroid::FileExist(const std::optional<std::string>& filepath, std::string& outFullPath) {
    if (!filepath || filepath->empty()) return false;
    const std::string full = FilePath(filepath);
    if (!Exists(full)) return false;
    outFullPath = full;
    return true;
}

bool GameFileUtilAndroid::Save(std::istream* m, const std::string& path) {
    if (!m) return false;
    try {
        const std::string full = FilePath(path);
        // An empty full path has no slash and so fails here. Doing this before the read also
        // leaves the stream unconsumed when the folder can't be made.
        if (!CreateFolderByFile(full)) return false;
        // Takes the bytes from the stream's current position to its end, all held in memory.
        std::string bytes((std::istreambuf_iterator<char>(*m)), std::istreambuf_iterator<char>());
        Replace(full, bytes);
        return true;
    } catch (const std::exception& e) {
        Error(e.what());
        return false;
    }
}

bool GameFileUtilAndroid::Save(const std::optional<std::string>& buffer, const std::string& path) {
    if (!buffer) return false;
    try {
        const std::string full = FilePath(path);
        if (!CreateFolderByFile(full)) return false;
        Replace(full, *buffer);
        return true;
    } catch (const std::exception& e) {
        Error(e.what());
        return false;
    }
}

// Creates every missing folder above the last slash: "a/b/c.txt" makes "a/b". For "/c.txt" the
// folder part is empty, so nothing is created and the result is true.
bool GameFileUtilAndroid::CreateFolderByFile(const std::string& filepath) {
    const size_t slash = filepath.rfind('/');
    if (slash == std::string::npos) {
        Warn("CreateFolderByFile faileDebug.Log not find '/'. filepath:" + filepath);
        return false;
    }
    try {
        const std::string folder = filepath.substr(0, slash);
        if (!folder.empty() && !fs::is_directory(folder)) fs::create_directories(folder);
        return true;
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
}

// Has no catch, so a filesystem error reaches the caller.
void GameFileUtilAndroid::saveDirectory(const std::string& dirpath) {
    Warn("saveDirectory '/'. dirpath:" + dirpath);
    if (!fs::is_directory(dirpath)) fs::create_directories(dirpath);
}

bool GameFileUtilAndroid::FileRemove(const std::string& path) {
    const std::string full = FilePath(path);
    if (!Exists(full)) return false;
    try {
        fs::remove(full);
        return true;
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
}

bool GameFileUtilAndroid::Rename(const std::string& from, const std::string& to) {
    if (!Exists(from)) return false;
    try {
        fs::rename(from, to);  // replaces an existing target in one step
        return true;
    } catch (const std::exception& e) {
        Error(e.what());
        return false;
    }
}

// Lists one level only, and each entry keeps dirPath in front: "a" yields "a/x.txt". A missing
// folder gives an empty list.
std::vector<std::string> GameFileUtilAndroid::GetFileName(const std::string& dirPath) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dirPath, ec)) return out;
    for (const auto& entry : fs::directory_iterator(dirPath, ec)) {
        if (entry.is_regular_file(ec)) out.push_back(entry.path().string());
    }
    return out;
}

// Recurses depth first, each folder listed before its own subfolders. Throws when dirPath can't be
// opened, unlike GetFileName.
std::vector<std::string> GameFileUtilAndroid::GetDirs(const std::string& dirPath) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dirPath)) {
        if (!entry.is_directory()) continue;
        out.push_back(entry.path().string());
        for (auto& sub : GetDirs(entry.path().string())) out.push_back(std::move(sub));
    }
    return out;
}

std::vector<std::string> GameFileUtilAndroid::GetAllFileName(const std::string& rootPath) {
    std::vector<std::string> out = GetFileName(rootPath);
    for (const auto& dir : GetDirs(rootPath)) {
        for (auto& file : GetFileName(dir)) out.push_back(std::move(file));
    }
    return out;
}

void GameFileUtilAndroid::WriteFile(const std::string& fileName, const std::string& info) {
    if (fileName.empty()) return;
    try {
        if (!Exists(fileName)) CreateFolderByFile(fileName);
        Replace(fileName, info + "\n");
    } catch (const std::exception&) {
        // dropped without a log line, as callers expect
    }
}

// A missing file is created through WriteFile with its folders. The path is already resolved by
// then, which suits WriteFile because it resolves nothing itself.
void GameFileUtilAndroid::AppendFile(const std::string& fileName, const std::string& info) {
    const std::string full = FilePath(fileName);
    try {
        if (!Exists(full)) {
            WriteFile(full, info);
            return;
        }
        std::ofstream out(full, std::ios::binary | std::ios::app);
        out << info << "\n";
        // A failed open also leaves the stream in a failed state, so this one test covers it.
        if (!out) throw std::runtime_error("cannot append to " + full);
    } catch (const std::exception& e) {
        Error(std::string("FileUtil.AppendFile: {") + e.what() + "}");
    }
}

std::string GameFileUtilAndroid::ReadFile(const std::string& fileName) {
    if (!Exists(fileName)) return {};
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + fileName);
        std::ostringstream text;
        // For an empty file this sets the fail bit on text without throwing, and str() still
        // returns "".
        text << in.rdbuf();
        return text.str();
    } catch (const std::exception& e) {
        Error(std::string("FileUtil.ReadFile {") + e.what() + "}");
        return {};
    }
}

// The optionals are in-out: a part is stored only if its optional holds a value on entry, so
// nullopt means not wanted. "a/b.txt" gives "a/" and "b.txt"; without a slash the folder is "".
void GameFileUtilAndroid::SeparateFileDirAndName(const std::string& fullFileName,
                                                 std::optional<std::string>& fileDir,
                                                 std::optional<std::string>& fileName) {
    const size_t slash = fullFileName.rfind('/');
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    if (fileDir) fileDir = fullFileName.substr(0, cut);
    if (fileName) fileName = fullFileName.substr(cut);
}

void GameFileUtilAndroid::SeparateFileDirNameExt(const std::string& fullFileName,
                                                 std::optional<std::string>& fileDir,
                                                 std::optional<std::string>& fileName,
                                                 std::optional<std::string>& ext) {
    const size_t slash = fullFileName.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = fullFileName.rfind('.');
    // The dot must follow the last slash: in "a.b/c" the dot is at 1 and the name starts at 4, so
    // it throws before any output changes. "a/b.tar.gz" splits into "a/", "b.tar" and "gz".
    if (dot == std::string::npos || dot < start) throw std::out_of_range("no extension in " + fullFileName);
    if (fileDir) fileDir = fullFileName.substr(0, start);
    if (fileName) fileName = fullFileName.substr(start, dot - start);
    if (ext) ext = fullFileName.substr(dot + 1);
}

std::string GameFileUtilAndroid::GetParentDir(const std::string& fileName) {
    std::string path = fileName;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (path.size() >= 3) {
        // Starting at the second-to-last character ignores a trailing slash: "a/b/" gives "a". The
        // size check keeps the unsigned start from wrapping, and stopping at 1 means a leading
        // slash never counts, so "/ab" throws.
        for (size_t i = path.size() - 2; i >= 1; --i) {
            if (path[i] == '/') return path.substr(0, i);
        }
    }
    throw std::out_of_range("no parent folder in " + fileName);
}

bool GameFileUtilAndroid::CanWriteStorage() { return mCanWriteStorage.load(); }
void GameFileUtilAndroid::RequestExternal() { mCanWriteStorage = false; }
void GameFileUtilAndroid::SetCanWriteStorageForTests(bool canWrite) { mCanWriteStorage = canWrite; }

}  // namespace Zel
