// The explored-ground mask and the cloud layer values.

#include <gtest/gtest.h>

#include <vector>

#include "infrastructure/CityMap/Ground/CityGroundMask.hpp"

namespace Logic {
namespace {

// Nine 3 x 3 areas on a diagonal-free strip: area a covers x 3a..3a+2, y 0..2.
CityGroundMask NineAreas() {
    // Areas must be filled before Init runs, and their order is their index. UVCenters runs
    // parallel to CityAreas: area 8 gets x = 0.8, which the opening test reads back from the
    // shader values.
    CityGroundMask ctrl;
    for (int a = 0; a < 9; ++a) {
        ctrl.CityAreas.push_back(CMRect(3 * a, 0, 3, 3));
        ctrl.UVCenters.push_back({0.1f * static_cast<float>(a), 0.5f});
    }
    return ctrl;
}

// Samples the middle of an area, so a neighbour painted one column too far does not disturb the
// reading. Area 2 covers x 6..8 and is read at (7, 1).
MaskPixel AreaPixel(const CityGroundMask& c, int area) { return c.PixelAt(3 * area + 1, 1); }

TEST(CityGroundCtrlTest, InitShowsExploredAreasAndPicksTheKeyword) {
    CityGroundMask all = NineAreas();
    // The argument is the index of the last explored area, not a count: 8 opens all nine and
    // switches the keyword to ExploredMaskOff, while 3 further down opens areas 0 to 3.
    all.Init(8);
    EXPECT_TRUE(all.Keywords().ExploredMaskOff);
    EXPECT_FALSE(all.Keywords().ExploredMaskOn);
    for (int a = 0; a < 9; ++a) EXPECT_EQ(AreaPixel(all, a), CityGroundMask::Open);

    CityGroundMask some = NineAreas();
    some.Init(3);
    EXPECT_TRUE(some.Keywords().ExploredMaskOn);
    for (int a = 0; a < 9; ++a)
        EXPECT_EQ(AreaPixel(some, a), a <= 3 ? CityGroundMask::Open : CityGroundMask::Hidden);
    EXPECT_EQ(some.PixelAt(31, 31), CityGroundMask::Open);  // in no area

    CityGroundMask none = NineAreas();
    // With -1 the mask stays uninitialized, and even a pixel outside the areas reads Hidden, where
    // an initialized mask reads Open. A later Init with a real index must still work.
    none.Init(-1);
    EXPECT_FALSE(none.IsInitialized());
    EXPECT_EQ(none.PixelAt(31, 31), CityGroundMask::Hidden);
    none.Init(2);
    EXPECT_TRUE(none.IsInitialized());
    EXPECT_EQ(AreaPixel(none, 2), CityGroundMask::Open);
    EXPECT_EQ(AreaPixel(none, 3), CityGroundMask::Hidden);
}

TEST(CityGroundCtrlTest, OpeningRevealsAfterTheAnimationAndLeavesTheList) {
    CityGroundMask c = NineAreas();
    c.OpenArea(1);  // before Init: nothing
    EXPECT_EQ(c.OpeningAreas(), nullptr);
    c.Init(0);
    c.OpenArea(12);  // clamped to area 8
    // Asking for the same area twice must leave one entry in the list, otherwise the animation
    // would be queued a second time.
    c.OpenArea(8);
    ASSERT_EQ(*c.OpeningAreas(), std::vector<int>{8});
    EXPECT_EQ(c.RunningArea(), 8);
    EXPECT_EQ(AreaPixel(c, 8), CityGroundMask::Opening);
    EXPECT_FLOAT_EQ(c.Shader().UVPos.x, 0.8f);

    // Whole seconds add up exactly in float, so the reveal can be pinned to the tenth tick: at 9 s
    // the area is still Opening.
    for (int frame = 0; frame < 9; ++frame) c.Tick(1.0f, false);
    EXPECT_EQ(AreaPixel(c, 8), CityGroundMask::Opening);
    EXPECT_FLOAT_EQ(c.Shader().UpdataTime, 9.0f);
    c.Tick(1.0f, false);  // 10 s
    EXPECT_EQ(AreaPixel(c, 8), CityGroundMask::Open);
    EXPECT_EQ(c.RunningArea(), -1);
    // The revealed area stays in the list for one more tick, so the list may still hold an area
    // that already reads Open.
    EXPECT_EQ(c.OpeningAreas()->size(), 1u);
    c.Tick(1.0f, false);
    EXPECT_TRUE(c.OpeningAreas()->empty());
}

TEST(CityGroundCtrlTest, DebugModeFinishesEveryWaitingAreaAtOnce) {
    CityGroundMask c = NineAreas();
    c.Init(0);
    c.OpenArea(2);
    c.OpenArea(3);
    c.OpenArea(4);
    c.Tick(0.016f, true);
    for (int a : {2, 3, 4}) EXPECT_EQ(AreaPixel(c, a), CityGroundMask::Open);
    EXPECT_TRUE(c.OpeningAreas()->empty());
    // Finishing in debug mode leaves RunningArea at the last area handled, unlike the timed finish
    // above, which sets it to -1.
    EXPECT_EQ(c.RunningArea(), 4);
}

TEST(CityGroundCtrlTest, FewerAreasThanNineAreNotReadPastTheirEnd) {
    CityGroundMask c;
    // The second rectangle has negative sizes and runs from 40 back to 20, so the probe at (25,
    // 25) lies inside it. UVCenters stays empty, which is why UVPos must come out as zeros.
    c.CityAreas = {CMRect(0, 0, 4, 4), CMRect(40, 40, -20, -20)};  // the second reaches outside
    c.Init(-5);
    c.OpenArea(7);  // clamped to the last area there is, without a centre
    EXPECT_EQ(*c.OpeningAreas(), std::vector<int>{1});
    EXPECT_EQ(c.PixelAt(25, 25), CityGroundMask::Opening);
    EXPECT_EQ(c.Shader().UVPos, (Engine::Vector4{0, 0, 0, 0}));
    c.ResetArea();
    EXPECT_EQ(c.PixelAt(25, 25), CityGroundMask::Hidden);
}

TEST(VolumeCloudLayersTest, HeightsAndThresholdsPerLayer) {
    const VolumeCloudLayers layers = VolumeCloudLayers::Build(4, 0.19f, 0.05f, 0.43f, {1, 2, 3}, {2, 2, 2});
    // The step is 0.43 / 4 = 0.1075. Layer 0 sits at 0 without the 0.05 base, and layer 3 at 0.05
    // + 3 * 0.1075 = 0.3725. Its threshold is 3 * 0.19 = 0.57.
    const float offset = 0.43f / 4;
    ASSERT_EQ(layers.Heights.size(), 4u);
    EXPECT_FLOAT_EQ(layers.Heights[0], 0);
    EXPECT_FLOAT_EQ(layers.Heights[1], 0.05f + offset);
    EXPECT_FLOAT_EQ(layers.Heights[3], 0.05f + 0.3225f);
    EXPECT_FLOAT_EQ(layers.AlphaClipThresholds[3], 0.57f);
    EXPECT_FLOAT_EQ(layers.MeshIDs[2], 2);
    EXPECT_TRUE(VolumeCloudLayers::Build(0, 0.19f, 0, 0.43f, {}, {}).Heights.empty());
}

}  // namespace
}  // namespace Logic
