#pragma once
// The engine's render controls as far as a headless client has them: values that the
// quality code sets and that tests read back. No GPU applies them; the screen and the
// loop follow the ones they can (resolution, target frame rate, render-frame interval).
// Main thread only.
//
//  - global maximum shader level of detail (default 600, the engine's "no cap" stand-in);
//  - global shader floats by property id (ids from Shader::PropertyToID, shared with the
//    materials);
//  - the engine quality level (default 2);
//  - the application target frame rate (default -1, the platform's own; a rate from 1 to
//    Loop::kMaxFrameRate is also handed to the live loop);
//  - the full-screen resolution: the screen follows at the next frame (at once without a
//    loop); a side outside 1..Screen::kMaxSide is refused with an error line;
//  - the render-frame interval: only frames whose count is a multiple of it are drawn.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

class RenderSettings {
public:
    static int GlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);

    static void SetGlobalFloat(int propertyId, float value);
    // `fallback` when the value was never set.
    static float GetGlobalFloat(int propertyId, float fallback = 0);
    static bool HasGlobalFloat(int propertyId);

    static int QualityLevel();
    static void SetQualityLevel(int level, bool applyExpensiveChanges);

    static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);

    // False (error line, nothing pending) for a side out of range.
    static bool SetResolution(int width, int height, bool fullScreen);
    static bool FullScreen();

    // 1 or more; a smaller value is taken as 1.
    static int RenderFrameInterval();
    static void SetRenderFrameInterval(int interval);
    // Whether the current frame (Time::FrameCount) is drawn.
    static bool WillRenderThisFrame();

    // The set calls of the level of detail, quality level and resolution
    // ("SetGlobalMaximumLOD 300", "SetResolution 1280x576 1", ...); the rate and interval,
    // which change per frame, are not journalled.
    static std::vector<std::string> Journal();
    static void ClearJournal();
    // The defaults again, the journal emptied (tests).
    static void ResetForTests();
};

}  // namespace Engine
