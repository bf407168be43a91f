// The map camera's zoom switch, reached by name in the downloaded gameplay. Kept apart from
// LogoMessage.cpp: the window framework's seam and the app shell each declare a player
// information interface of the same name, so one file cannot include both.
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "infrastructure/Boot/UI/LogoMessage.hpp"
#include "infrastructure/GameState/GSBase.hpp"

namespace Qvn::LogoMessage {

void LogoMessage::TryEnableCameraZoom(bool canZoom) {
    if (GameState::GameStateUtility::IsInNewbieFTE) return;
    if (AppShellSeam::HasHotupdateAsmdef("Qvn.Camera"))
        AppShellSeam::InvokeStatic("Qvn.Camera", "QvnCamera.CameraSystem", "EnableZoom", canZoom);
    else
        AppShellSeam::InvokeStatic("MapCore", "Qvn.Map.MapCameraMgr", "EnableCameraZoom", canZoom);
}

}  // namespace Qvn::LogoMessage
