// The city scene's rendering components on the engine stand-in: the ground mask's texture,
// shader values and global keywords, and the clouds' one instanced draw per frame.

#include <gtest/gtest.h>

#include <vector>

#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Mesh.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/CityMap/Ground/CityGroundCtrl.hpp"

namespace Logic {
namespace {

// Shader keywords and the record of instanced draws are global, so they are cleared on both sides
// of a test; otherwise the draw counts and keyword checks would depend on which tests ran before.
class CityGroundRender : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Shader::DisableAllKeywords();
        Engine::Graphics::ClearInstancedDraws();
    }
    void TearDown() override {
        Engine::Shader::DisableAllKeywords();
        Engine::Graphics::ClearInstancedDraws();
    }
    // Moves the components on; each Step is one frame of the given number of seconds.
    Engine::Loop m_Loop;
};

// Lays nine areas of 3 x 3 tiles side by side, area a covering x 3a..3a+2, so 3a + 1 is its middle
// column. The UV centres differ in x (area 4 has 0.4), which lets a test tell whose centre reached
// the shader.
CityGroundCtrl* Ground(Engine::SceneObject& object) {
    object.AddComponent<Engine::MeshRenderer>();
    auto* ground = object.AddComponent<CityGroundCtrl>();
    for (int a = 0; a < 9; ++a) {
        ground->CityAreas().push_back(CMRect(3 * a, 0, 3, 3));
        ground->UVCenters().push_back({0.1f * static_cast<float>(a), 0.5f});
    }
    ground->MaxTickTime() = 1;
    return ground;
}

TEST_F(CityGroundRender, TheMaskReachesTheRendererAndTheKeywords) {
    auto object = Engine::SceneObject::Create("Ground");
    auto* ground = Ground(*object);
    // The argument is the index of the last open area, not a count: area 3 is open afterwards and
    // area 4 is not. For the same reason Init(8) below explores all nine areas.
    ground->Init(3);
    EXPECT_TRUE(Engine::Shader::IsKeywordEnabled("ExploredMask_ON"));
    EXPECT_FALSE(Engine::Shader::IsKeywordEnabled("ExploredMask_OFF"));

    auto* renderer = object->GetComponent<Engine::MeshRenderer>();
    Engine::MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    const int maskId = Engine::Shader::PropertyToID("_ExploredMask");
    // Fatal, as the checks below read pixels through the same texture.
    ASSERT_EQ(block.GetTexture(maskId), ground->MaskTexture());
    // Area 3 (x 9..11) open, area 4 (x 12..14) hidden: (255, 255, 0, 0).
    EXPECT_EQ(Engine::Color32::From(ground->MaskTexture()->GetPixel(10, 1)), (Engine::Color32{0, 0, 0, 0}));
    EXPECT_EQ(Engine::Color32::From(ground->MaskTexture()->GetPixel(13, 1)),
              (Engine::Color32{255, 255, 0, 0}));

    // Opening an area: its centre as "_UVPos", the animation's clock as "_UpdataTime".
    ground->OpenArea(4);
    // The block is read again after each step that should change the renderer's values.
    renderer->GetPropertyBlock(block);
    const auto uv = block.GetVector(Engine::Shader::PropertyToID("_UVPos"));
    EXPECT_FLOAT_EQ(uv.x, 0.4f);
    EXPECT_FLOAT_EQ(uv.y, 0.5f);
    // Opening clears the second channel at once, while the first keeps its 255 until the animation
    // is over.
    EXPECT_EQ(Engine::Color32::From(ground->MaskTexture()->GetPixel(13, 1)), (Engine::Color32{255, 0, 0, 0}));
    m_Loop.Step(0.25);
    m_Loop.Step(0.25);
    renderer->GetPropertyBlock(block);
    EXPECT_GT(block.GetFloat(Engine::Shader::PropertyToID("_UpdataTime")), 0.0f);
    // Together with the two steps above this makes 2.5 seconds, well past the maximum of 1 set in
    // Ground, so the area has to be fully open by now.
    for (int i = 0; i < 8; ++i) m_Loop.Step(0.25);
    EXPECT_EQ(Engine::Color32::From(ground->MaskTexture()->GetPixel(13, 1)), (Engine::Color32{0, 0, 0, 0}));

    // Everything explored: the other keyword.
    auto all = Engine::SceneObject::Create("Ground2");
    // The first ground still exists, but the keywords are global and follow the latest Init.
    Ground(*all)->Init(8);
    EXPECT_TRUE(Engine::Shader::IsKeywordEnabled("ExploredMask_OFF"));
    EXPECT_FALSE(Engine::Shader::IsKeywordEnabled("ExploredMask_ON"));
}

// A debug client (the app shell's own flag) finishes every area opened together on the next
// frame; a release client reveals them one after the other.
TEST_F(CityGroundRender, ADebugClientFinishesAreasOpenedTogetherOnTheNextFrame) {
    for (bool debug : {false, true}) {
        Qvn::AppInfos::IsDebug = debug;
        auto object = Engine::SceneObject::Create("Ground");
        auto* ground = Ground(*object);
        ground->Init(0);
        for (int area : {2, 3, 4}) ground->OpenArea(area);
        // A frame of 0.016 seconds is far shorter than the animation, so an area that is open
        // after it did not get there by the clock.
        m_Loop.Step(0.016);
        for (int area : {2, 3, 4})
            EXPECT_EQ(ground->Mask().PixelAt(3 * area + 1, 1) == CityGroundMask::Open, debug) << area;
        // A release client still has areas waiting at this point, a debug client has none.
        EXPECT_EQ(ground->Mask().OpeningAreas()->empty(), debug);
    }
    // The flag is global and would leak into later tests. The checks in the loop are not fatal, so
    // this line is reached even when one fails.
    Qvn::AppInfos::IsDebug = false;
}

TEST_F(CityGroundRender, CloudsDrawTheirMeshInOneInstancedDraw) {
    auto object = Engine::SceneObject::Create("Clouds");
    object->SetLocalPosition({1, 2, 3});
    object->SetLocalScale({2, 2, 2});
    auto mesh = std::make_shared<Engine::Mesh>();
    object->AddComponent<Engine::MeshFilter>()->SetSharedMesh(mesh);
    auto material = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/Default"), "clouds");
    auto* renderer = object->AddComponent<Engine::MeshRenderer>();
    renderer->SetSharedMaterial(material);
    // Added last, when the object already has the mesh and the material that the component is
    // expected to draw with.
    auto* clouds = object->AddComponent<VolumeClouds>();
    m_Loop.Step(0.016);

    // Were the renderer left on, the mesh would be drawn a second time.
    EXPECT_FALSE(renderer->Enabled()) << "the component draws the mesh itself";
    EXPECT_EQ(clouds->meshMat, material);
    const auto& draws = Engine::Graphics::InstancedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].mesh, mesh);
    EXPECT_EQ(draws[0].submesh, 0);
    ASSERT_EQ(draws[0].matrices.size(), 4u);
    // Layer 0 sits at the object's own height, y = 2.
    EXPECT_FLOAT_EQ(draws[0].matrices[0].GetPosition().y, 2.0f);
    const auto heights = draws[0].properties.GetFloatArray(Engine::Shader::PropertyToID("_Height2"));
    const auto alphas =
        draws[0].properties.GetFloatArray(Engine::Shader::PropertyToID("_AlphaClipThreshold"));
    const auto ids = draws[0].properties.GetFloatArray(Engine::Shader::PropertyToID("_MeshID"));
    ASSERT_EQ(heights.size(), 4u);
    // Layer i has i times a fixed step: 0.1075 for the height, so 3 * 0.1075 = 0.3225 for the
    // last, and 0.19 for the alpha threshold.
    const float wantHeights[] = {0, 0.1075f, 0.215f, 0.3225f};
    const float wantAlphas[] = {0, 0.19f, 0.38f, 0.57f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(heights[i], wantHeights[i]) << i;
        EXPECT_FLOAT_EQ(alphas[i], wantAlphas[i]) << i;
        EXPECT_FLOAT_EQ(ids[i], static_cast<float>(i)) << i;
    }
    m_Loop.Step(0.016);
    // The record keeps earlier frames, so a second frame brings it to two draws.
    EXPECT_EQ(Engine::Graphics::InstancedDraws().size(), 2u) << "one draw a frame";
}

}  // namespace
}  // namespace Logic
