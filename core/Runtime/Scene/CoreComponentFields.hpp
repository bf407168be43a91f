#pragma once
// The serialized fields of the framework's scene components outside the window widgets
// (engine event bridges, trigger and camera helpers, small scene components, render-quality
// listeners, the safe area, the sprite pack's graphic and text manager), so that templates in
// bundles can place them. Includes the window widgets' registration. Idempotent; main thread.

namespace Qvn {

void RegisterCoreComponentFields();

}  // namespace Qvn
