#pragma once
// Key-value preferences, kept in the persistent data folder like the original engine's.
//
// Values are typed: a key holds an int, a float or a string, and a getter of another type
// answers its default. Changes live in memory until Save(). The file is read on first use
// (and again when the persistent data folder has changed, which only tests do: unsaved
// changes of the old folder are then dropped). Every call may come from any thread.
//
// File "<persistent data>/prefs.dat" (UTF-8 text with byte counts, so keys and values may
// hold any bytes, newlines included):
//   QVNPREFS 1\n
//   then per entry:  <t> <key bytes> <value bytes>\n<key>\n<value>\n
//                    t = i (decimal int32), f (shortest round-trip float), s (raw text)
//   END <entry count> <FNV-1a 64 of every byte before this line, 16 lowercase hex>\n
// Save writes a temporary file in the same folder, flushes it to disk and renames it over
// the old one, so a crash leaves either the old or the new file. A file that fails any
// check is treated as missing (logged once per load); leftover temporary files are removed.

#include <string>
#include <string_view>

namespace Engine {

class Prefs {
public:
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes the current values when anything changed since the last load or save. False
    // (and an error logged) when the file could not be written; the values stay in memory.
    static bool Save();
    // The same, with the failure's text (the file and the OS's error, "No space left on
    // device", ...) in `why` for a caller that must say why its state was not kept.
    static bool Save(std::string& why);

    // Forgets everything in memory, unsaved changes included; the next call reads the
    // file again, as after a restart.
    static void Reload();

    // Where the preferences of the current persistent data folder live.
    static std::string FilePath();
    static constexpr std::string_view kFileName = "prefs.dat";
};

}  // namespace Engine
