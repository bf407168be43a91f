#pragma once
// Writes the path of every asset the resource system finishes loading into
// "<persistent data>/log/asset/log-<yyyyMMddHHmmss>.txt", one line each, flushed at once.
// Off until Start; Finish (or the app quitting) closes the file. Main thread.

#include <string>

class AssetLogger {
public:
    static std::string LogFileDirectory();
    // A second Start without Finish logs "AssetLogger already start" and keeps the first
    // file; other failures are logged and leave logging off.
    static void Start();
    static void LogAsset(const std::string& assetPath);
    static void Finish();
    static bool IsLogging();
};
