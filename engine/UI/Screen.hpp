#pragma once
// The screen the UI is laid out for, set by the host (`--screen 1920x1080` of the headless
// client) and by tests; and the numbered layers with their names.
//
// Defaults: 1920 x 1080 pixels at 160 dpi, the safe area the whole screen. Sizes are
// checked when set: 1 to kMaxSide pixels per side, else refused with an error line.
// Main thread only.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/Math.hpp"

namespace Engine {

// Values of Screen::SleepTimeout besides a number of seconds.
struct SleepTimeout {
    static constexpr int NeverSleep = -1;     // the screen never dims or sleeps
    static constexpr int SystemSetting = -2;  // the device's own setting (the default)
};

class Screen {
public:
    static constexpr int kMaxSide = 16384;

    // Seconds without input before the screen dims, or one of the SleepTimeout values.
    static int GetSleepTimeout();
    static void SetSleepTimeout(int value);

    static int Width();
    static int Height();
    static float Dpi();
    // In pixels, origin bottom-left.
    static Rect SafeArea();

    // False (and an error line, nothing changed) for a side outside 1..kMaxSide. The safe
    // area becomes the whole screen.
    static bool SetSize(int width, int height);
    // False for a dpi that is not a positive finite number.
    static bool SetDpi(float dpi);
    // The safe area, clipped to the screen.
    static void SetSafeArea(Rect area);
    // "1920x1080" -> {1920, 1080}; nothing for any other form or a side out of range.
    static std::optional<std::pair<int, int>> ParseSize(std::string_view text);
    // The defaults again (tests).
    static void ResetForTests();
};

// Layers 0..31. Named from the start: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
// 4 "Water", 5 "UI".
class LayerMask {
public:
    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    // "" for an unnamed or out-of-range layer.
    static std::string LayerToName(int layer);
    // Names a user layer (3 and 6..31); false for a built-in or out-of-range layer.
    static bool SetLayerName(int layer, std::string name);
    // The bit mask of the named layers (unknown names add nothing).
    static std::int32_t GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace Engine
