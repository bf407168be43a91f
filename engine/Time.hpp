#pragma once
// The engine clock, advanced by Engine::Loop once per frame (at the very start of the
// frame, before any callback). Readable from any thread; written only by the loop.
//
// Game time ("scaled") advances by the frame's real delta times TimeScale; unscaled time by
// the real delta. Real time since start-up reads the loop's real clock at each call (a
// steady clock unless a test injected one through Loop::Options::realClock).
// Before the first frame every value is 0 and FrameCount is 0; during the first frame
// FrameCount is 1.

#include <cstdint>

namespace Engine {

class Time {
public:
    // Scaled seconds of the current frame (UnscaledDeltaTime() * TimeScale()).
    static float DeltaTime();
    static float UnscaledDeltaTime();
    // Factor applied to game time; 1 by default, 0 pauses game time. A negative value is
    // refused (logged as an error, scale unchanged). Takes effect from the next frame.
    static float TimeScale();
    static void SetTimeScale(float scale);
    // Scaled seconds since the first frame began (the engine's "time").
    static double ScaledTime();
    // Unscaled seconds since the first frame began, advanced once per frame.
    static double UnscaledTime();
    // Real seconds since the loop was created, read now (not once per frame).
    static double RealtimeSinceStartup();
    // Frames begun so far.
    static std::int64_t FrameCount();
};

}  // namespace Engine
