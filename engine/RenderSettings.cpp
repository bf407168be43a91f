#include "engine/RenderSettings.hpp"

#include <unordered_map>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Screen.hpp"

namespace Engine {
namespace {

struct State {
    int maximumLOD = 600;
    std::unordered_map<int, float> floats;
    int qualityLevel = 2;
    int targetFrameRate = -1;
    bool fullScreen = true;
    int renderFrameInterval = 1;
    std::vector<std::string> journal;
};

State& S() {
    static State state;
    return state;
}

void Note(std::string line) { S().journal.push_back(std::move(line)); }

}  // namespace

int RenderSettings::GlobalMaximumLOD() { return S().maximumLOD; }
void RenderSettings::SetGlobalMaximumLOD(int lod) {
    S().maximumLOD = lod;
    Note("SetGlobalMaximumLOD " + std::to_string(lod));
}

void RenderSettings::SetGlobalFloat(int propertyId, float value) { S().floats[propertyId] = value; }
float RenderSettings::GetGlobalFloat(int propertyId, float fallback) {
    auto it = S().floats.find(propertyId);
    return it == S().floats.end() ? fallback : it->second;
}
bool RenderSettings::HasGlobalFloat(int propertyId) { return S().floats.contains(propertyId); }

int RenderSettings::QualityLevel() { return S().qualityLevel; }
void RenderSettings::SetQualityLevel(int level, bool applyExpensiveChanges) {
    S().qualityLevel = level;
    Note("SetQualityLevel " + std::to_string(level) + (applyExpensiveChanges ? " 1" : " 0"));
}

int RenderSettings::TargetFrameRate() { return S().targetFrameRate; }
void RenderSettings::SetTargetFrameRate(int framesPerSecond) {
    // Not journalled: per-frame callers (on-demand rendering) must not allocate.
    S().targetFrameRate = framesPerSecond;
    if (auto* loop = Loop::Current(); loop && Loop::IsValidFrameRate(framesPerSecond)) {
        loop->SetTargetFrameRate(framesPerSecond);
    }
}

bool RenderSettings::SetResolution(int width, int height, bool fullScreen) {
    if (width < 1 || height < 1 || width > Screen::kMaxSide || height > Screen::kMaxSide) {
        Log::Error("Screen.SetResolution refused: " + std::to_string(width) + "x" + std::to_string(height));
        return false;
    }
    S().fullScreen = fullScreen;
    Note("SetResolution " + std::to_string(width) + "x" + std::to_string(height) +
         (fullScreen ? " 1" : " 0"));
    // As on a device, the new size shows from the next frame on.
    if (Loop::Current()) {
        Loop::Post([width, height] { Screen::SetSize(width, height); });
    } else {
        Screen::SetSize(width, height);
    }
    return true;
}
bool RenderSettings::FullScreen() { return S().fullScreen; }

int RenderSettings::RenderFrameInterval() { return S().renderFrameInterval; }
void RenderSettings::SetRenderFrameInterval(int interval) {
    S().renderFrameInterval = interval < 1 ? 1 : interval;
}
bool RenderSettings::WillRenderThisFrame() { return Time::FrameCount() % S().renderFrameInterval == 0; }

std::vector<std::string> RenderSettings::Journal() { return S().journal; }
void RenderSettings::ClearJournal() { S().journal.clear(); }
void RenderSettings::ResetForTests() { S() = State{}; }

}  // namespace Engine
