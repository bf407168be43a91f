#pragma once
// File utilities rooted at the Android external-storage folder, plus the flag that says
// whether the SDK may write there (always false: nothing sets it). Relative paths are
// appended to the root unchanged. Writes replace a file through a temporary file and a
// rename, so a crash leaves the old or the new content.

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace Zel {

class GameFileUtilAndroid {
public:
    static std::string GetAndroidExternalStoragePath();
    static std::string GetWriteDir() { return GetAndroidExternalStoragePath(); }
    static std::string GetWritePath(const std::string& filepath);
    static std::string FilePath(const std::optional<std::string>& filepath);
    static bool FileExist(const std::optional<std::string>& filepath);
    static bool FileExist(const std::optional<std::string>& filepath, std::string& outFullPath);
    // The stream's bytes from its position to its end.
    static bool Save(std::istream* m, const std::string& path);
    static bool Save(const std::optional<std::string>& buffer, const std::string& path);
    static bool CreateFolderByFile(const std::string& filepath);
    // Throws std::filesystem::filesystem_error.
    static void saveDirectory(const std::string& dirpath);
    static bool FileRemove(const std::string& path);
    static bool Rename(const std::string& from, const std::string& to);
    static std::vector<std::string> GetFileName(const std::string& dirPath);
    // Throws std::filesystem::filesystem_error for a missing folder.
    static std::vector<std::string> GetDirs(const std::string& dirPath);
    static std::vector<std::string> GetAllFileName(const std::string& rootPath);
    static void WriteFile(const std::string& fileName, const std::string& info);
    static void AppendFile(const std::string& fileName, const std::string& info);
    static std::string ReadFile(const std::string& fileName);
    // Slots are filled only when they hold a value.
    static void SeparateFileDirAndName(const std::string& fullFileName, std::optional<std::string>& fileDir,
                                       std::optional<std::string>& fileName);
    // Throws std::out_of_range when the name has no "." after its last "/".
    static void SeparateFileDirNameExt(const std::string& fullFileName, std::optional<std::string>& fileDir,
                                       std::optional<std::string>& fileName, std::optional<std::string>& ext);
    // Throws std::out_of_range when there is no such "/".
    static std::string GetParentDir(const std::string& fileName);
    static bool CanWriteStorage();
    static void RequestExternal();
    // For tests of the mirror-file paths only.
    static void SetCanWriteStorageForTests(bool canWrite);
};

}  // namespace Zel
