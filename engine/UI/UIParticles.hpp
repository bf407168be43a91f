#pragma once
// The two kinds of UI particle components templates carry, headless: graphics with a material
// (the effect's), drawing nothing of their own. No particles are simulated.

#include "engine/UI/Graphic.hpp"

namespace Engine {

// A particle system drawn inside the UI.
class UIParticleSystem : public MaskableGraphic {
public:
    UIParticleSystem() = default;
    UIParticleSystem(const UIParticleSystem& other) = default;

protected:
    void OnPopulateMesh(VertexHelper& vh) override { vh.Clear(); }
};

// A particle effect rendered as a UI graphic.
class UIParticle : public MaskableGraphic {
public:
    UIParticle() = default;
    UIParticle(const UIParticle& other) = default;

protected:
    void OnPopulateMesh(VertexHelper& vh) override { vh.Clear(); }
};

}  // namespace Engine
