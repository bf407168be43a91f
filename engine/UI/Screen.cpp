/*
 * Keeps the process-wide screen values and the table of 32 layer names, each in a static object
 * built on first use. The screen setters check or clamp their input before storing it, so a
 * refused call leaves the earlier values in place. Size and safe area are linked: the area is
 * clamped to the current size, and a new size replaces it. Name lookups and masks read the same
 * layer table that renaming writes.
 */
#include "engine/UI/Screen.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "engine/Log.hpp"

namespace Engine {
namespace {

struct ScreenState {
    int width = 1920;
    int height = 1080;
    float dpi = 160;
    Rect safeArea{0, 0, 1920, 1080};
    int sleepTimeout = SleepTimeout::SystemSetting;
};

ScreenState& State() {
    static ScreenState s;
    return s;
}

std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

// Slot 3 is not in this list, so it starts unnamed and can be named like slots 6 to 31.
bool BuiltinLayer(int layer) { return layer == 0 || layer == 1 || layer == 2 || layer == 4 || layer == 5; }

}  // namespace

int Screen::GetSleepTimeout() { return State().sleepTimeout; }
void Screen::SetSleepTimeout(int value) { State().sleepTimeout = value; }

int Screen::Width() { return State().width; }
int Screen::Height() { return State().height; }
float Screen::Dpi() { return State().dpi; }
Rect Screen::SafeArea() { return State().safeArea; }

bool Screen::SetSize(int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        Log::Error("Screen size " + std::to_string(width) + "x" + std::to_string(height) +
                   " refused: each side must be 1 to " + std::to_string(kMaxSide));
        return false;
    }
    auto& s = State();
    s.width = width;
    s.height = height;
    // An accepted size resets the safe area to the full screen, so a custom area has to be set
    // after the size.
    s.safeArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return true;
}

bool Screen::SetDpi(float dpi) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(dpi > 0) || !std::isfinite(dpi)) {
        Log::Error("Screen dpi refused: it must be a positive number");
        return false;
    }
    State().dpi = dpi;
    return true;
}

void Screen::SetSafeArea(Rect area) {
    auto& s = State();
    const float x0 = Mathf::Clamp(area.XMin(), 0.0f, static_cast<float>(s.width));
    const float y0 = Mathf::Clamp(area.YMin(), 0.0f, static_cast<float>(s.height));
    // The far corner is clamped from the near one, so the size never goes negative: on a 1920 wide
    // screen, an area from 2000 to 2100 becomes 1920 to 1920, with zero width.
    const float x1 = Mathf::Clamp(area.XMax(), x0, static_cast<float>(s.width));
    const float y1 = Mathf::Clamp(area.YMax(), y0, static_cast<float>(s.height));
    s.safeArea = Rect::MinMax(x0, y0, x1, y1);
}

std::optional<std::pair<int, int>> Screen::ParseSize(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view t) -> std::optional<int> {
        int v = 0;
        if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole part must be digits: "1920x1080x2" fails because parsing the height stops at
        // the second "x".
        if (ec != std::errc() || p != t.data() + t.size() || v < 1 || v > kMaxSide) return std::nullopt;
        return v;
    };
    auto w = number(text.substr(0, x));
    auto h = number(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return std::make_pair(*w, *h);
}

void Screen::ResetForTests() { State() = ScreenState{}; }

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so without this check an empty name would match the first
    // of them.
    if (name.empty()) return -1;
    const auto& names = LayerNames();
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return {};
    return LayerNames()[static_cast<std::size_t>(layer)];
}

bool LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer > 31 || BuiltinLayer(layer)) return false;
    LayerNames()[static_cast<std::size_t>(layer)] = std::move(name);
    return true;
}

std::int32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    // Unsigned, so that layer 31 can be shifted into the top bit. "Default" and "UI" give 1 | 32 =
    // 33; unknown names add nothing.
    std::uint32_t mask = 0;
    for (auto n : names)
        if (const int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return static_cast<std::int32_t>(mask);
}

}  // namespace Engine
