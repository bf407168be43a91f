#pragma once
// The engine player's root view, for the Java-bridge stand-in: the current activity's
// field "mPlayer" holds the engine player object, whose getView() gives the root
// android.view.View; getWindowVisibleDisplayFrame(rect) fills an android.graphics.Rect
// (fields left, top, right, bottom; height() = bottom - top) with the visible part of the
// window, which shrinks while the on-screen keyboard shows. The view's field
// "mSoftInputDialog" is null until SetSoftInputDialog gives it an android.app.Dialog whose
// getWindow().getDecorView().getHeight() answers the input dialog's height. Install after
// JavaFakes::InstallPlayer().

#include <cstdint>

#include "apps/DemoPhone/JavaFakes.hpp"

namespace TestPhone::PlayerViewFakes {

inline constexpr const char* ViewClass = "android.view.View";
inline constexpr const char* RectClass = "android.graphics.Rect";
inline constexpr const char* PlayerField = "mPlayer";

struct PlayerView {
    Engine::JavaRef player, view;
};

PlayerView InstallPlayerView(const DemoPhone::JavaFakes::ActivityRefs& refs, int32_t screenWidth,
                             int32_t screenHeight);
// The visible frame's height from now on (the full height while no keyboard shows).
void SetVisibleFrameHeight(int32_t height);
// The soft input dialog over the keyboard (decorHeight >= 0), or none (a negative height).
void SetSoftInputDialog(const PlayerView& view, int32_t decorHeight);

}  // namespace TestPhone::PlayerViewFakes
