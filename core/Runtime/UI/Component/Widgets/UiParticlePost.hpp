#pragma once
// Draws chosen UI objects into a texture shown by a raw image whose material applies an
// effect: on enable, a hidden camera (UI layer only, orthographic, clearing to transparent
// white) and a hidden canvas rendered through it get clones of the draw targets, and the
// camera draws into a temporary 1920 x 1080 texture at the end of every frame; the effect's
// strengths go to the image's material each frame while one is above 0. Disabling tears it
// all down, so each enable starts from fresh clones.

#include <memory>
#include <vector>

#include "engine/Routine.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"

namespace Qvn::UI {

class UiParticlePost : public Engine::Component {
public:
    UiParticlePost() = default;
    UiParticlePost(const UiParticlePost& other)
        : Component(other),
          DrawTargets(other.DrawTargets),
          Img(other.Img),
          StrengthX(other.StrengthX),
          StrengthY(other.StrengthY),
          Alpha(other.Alpha) {}

    std::vector<Engine::Ref<Engine::RectTransform>> DrawTargets;
    Engine::Ref<Engine::RawImage> Img;
    float StrengthX = 0;
    float StrengthY = 0.89f;
    float Alpha = 0;

    Engine::Camera* CacheCamera() const { return m_camera.Get(); }
    Engine::Canvas* CacheCanvas() const { return m_canvas.Get(); }
    const std::shared_ptr<Engine::RenderTexture>& Texture() const { return m_texture; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    Engine::Routine RenderEachFrame();

    Engine::Ref<Engine::Canvas> m_ownCanvas;
    Engine::Ref<Engine::Camera> m_camera;
    Engine::Ref<Engine::Canvas> m_canvas;
    std::shared_ptr<Engine::RenderTexture> m_texture;
};

}  // namespace Qvn::UI
