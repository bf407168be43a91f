#pragma once
// The engine's immediate-mode GUI, as far as the client's tools draw with it: absolute
// buttons, areas with a vertical layout, scroll views and text styles. Controls exist only
// while a pass draws them; a pass is run by the host once per frame (RunPass), calling the
// OnGUI of every drawer added, in the order added.
//
// Coordinates are GUI points: origin at the top-left corner of the screen, y downwards.
// Input: a tap (Click) is delivered to the next pass and is taken by the first button that
// contains it (inside the visible part of its area). A scroll view keeps the offset it is
// given, clamped to its content as the previous pass laid it out.
//
// Every pass records what it drew (LastPass), so a host or test can see the controls, their
// rectangles, texts and styles. Main thread, except Click (any thread).

#include <memory>
#include <string>
#include <vector>

#include "engine/Math.hpp"

namespace Engine {

struct GUIStyle {
    std::string name;
    int fontSize = 0;  // 0: the skin's default
    bool bold = false;
    Color textColor = Color::Black();
};

struct GUIDrawn {
    enum class Kind { Button, Area, ScrollView };
    Kind kind = Kind::Button;
    Rect rect;
    std::string text;
    GUIStyle style;
};

class IGuiDrawer {
public:
    virtual ~IGuiDrawer() = default;
    virtual void OnGUI() = 0;
};

class ImmediateGui {
public:
    static const GUIStyle& SkinButton();
    static const GUIStyle& SkinBox();

    // A drawer added twice is drawn once; removal during a pass takes effect at once.
    static void AddDrawer(IGuiDrawer* drawer);
    static void RemoveDrawer(IGuiDrawer* drawer);
    static void RunPass();
    static bool InPass();
    static void Click(Vector2 guiPoint);
    static std::vector<GUIDrawn> LastPass();

    // Controls (inside a pass; outside one they draw nothing and answer false / the input).
    static bool Button(const Rect& rect, const std::string& text, const GUIStyle& style);
    static void BeginArea(const Rect& rect, const GUIStyle& style);
    static void EndArea();
    static Vector2 BeginScrollView(Vector2 scrollPosition);
    static void EndScrollView();
    // The next control of the current area's vertical layout, `width` by `height`.
    static bool LayoutButton(const std::string& text, const GUIStyle& style, float width, float height);

    // No drawers, clicks or records (tests).
    static void ResetForTests();
};

}  // namespace Engine
