#pragma once
// Whether a mesh renderer is seen by some camera: the engine's visibility flag, which our
// headless engine does not cull for itself. A renderer is seen when it is active and
// enabled and its world bounds (the mesh's bounds through the object's transform; the
// pivot alone without a mesh) reach into the view volume of an enabled camera whose
// culling mask holds the object's layer. Main thread only.

namespace Engine {
class MeshRenderer;
}

namespace Qvn {

class RendererVisibility {
public:
    static bool IsSeen(const Engine::MeshRenderer& renderer);
    // Computes the flag and stores it on the renderer (MeshRenderer::IsVisible); returns it.
    static bool Refresh(Engine::MeshRenderer& renderer);
};

}  // namespace Qvn
