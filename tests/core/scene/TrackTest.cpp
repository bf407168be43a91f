// Keyframed curves, track evaluation with and without random offsets, Bezier curves.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Runtime/Scene/Track.hpp"
#include "engine/Animation/AnimationCurve.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneRandom.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "support/AssetContentStub.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::AnimationCurve;
using Engine::Keyframe;
using Engine::Vector3;
using Qvn::Bezier;
using Qvn::TrackInfo;

void ExpectNear(Vector3 a, Vector3 b, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// The same Hermite form written independently in python, run on the same keys.
TEST(AnimationCurveTest, HermiteValuesMatchAnIndependentEvaluation) {
    const std::vector<Engine::Keyframe> keys{
        {0, 0, 0, 2}, {0.4f, 1, -1, 0.5f}, {1, -0.5f, 3, 0}, {2.5f, 2, 0, 0}};
    const Engine::AnimationCurve curve(keys);
    std::vector<float> times;
    for (int i = -2; i <= 30; ++i) times.push_back(i * 0.1f);

    std::ostringstream script;
    script << "keys=[";
    for (const auto& k : keys)
        script << "(" << k.time << "," << k.value << "," << k.inTangent << "," << k.outTangent << "),";
    script << "]\nts=[";
    for (float t : times) script << t << ",";
    script << "]\n"
              "def ev(t):\n"
              "  if t<=keys[0][0]: return keys[0][1]\n"
              "  if t>=keys[-1][0]: return keys[-1][1]\n"
              "  for a,b in zip(keys,keys[1:]):\n"
              "    if a[0]<=t<b[0]:\n"
              "      d=b[0]-a[0]; s=(t-a[0])/d\n"
              "      return "
              "(2*s**3-3*s**2+1)*a[1]+(s**3-2*s**2+s)*a[3]*d+(-2*s**3+3*s**2)*b[1]+(s**3-s**2)*b[2]*d\n"
              "for t in ts: print('%.6f' % ev(t))\n";
    const QvnTest::TempDir dir("curve");
    const std::string file = (dir / "hermite.py").string();
    {
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.str().c_str(), f);
        std::fclose(f);
    }
    FILE* p = ::popen((std::string(QVN_PYTHON) + " " + file).c_str(), "r");
    ASSERT_NE(p, nullptr);
    for (float t : times) {
        double expected = 0;
        ASSERT_EQ(std::fscanf(p, "%lf", &expected), 1) << t;
        EXPECT_NEAR(curve.Evaluate(t), expected, 1e-4) << t;
    }
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0);
}

TEST(TrackInfoTest, DefaultCurvesRunTheStraightLine) {
    TrackInfo track;
    const Vector3 start{1, 2, 3};
    const Vector3 end{11, -8, 3};
    struct Case {
        float time;
        Vector3 at;
    } cases[] = {{0, start}, {0.5f, {6, -3, 3}}, {1, end}, {2, end}, {-1, start}};
    for (const auto& k : cases) ExpectNear(track.Evaluate(k.time, start, end), k.at, std::to_string(k.time));
    ExpectNear(track.Evaluate(0.5f), {}, "offset only");
    // Ease in and out: slower than linear near the start.
    EXPECT_LT(track.Evaluate(0.1f, {}, {1, 0, 0}).x, 0.1f);
}

TEST(TrackInfoTest, MoveCurvesOffsetAtTheProgress) {
    TrackInfo track;
    track.RouteCurve =
        std::make_shared<Engine::AnimationCurve>(std::vector<Engine::Keyframe>{{0, 0, 1, 1}, {1, 1, 1, 1}});
    track.YMoveCurve = std::make_shared<Engine::AnimationCurve>(
        std::vector<Engine::Keyframe>{{0, 0, 0, 0}, {0.5f, 4, 0, 0}, {1, 0, 0, 0}});
    ExpectNear(track.Evaluate(0.5f, {0, 0, 0}, {10, 0, 0}), {5, 4, 0}, "arc top");
    ExpectNear(track.Evaluate(1, {0, 0, 0}, {10, 0, 0}), {10, 0, 0}, "arc end");
}

TEST(TrackInfoTest, RandomOffsetsPadTheListAndMoveOnlyListedKeys) {
    Engine::SceneRandom::InitState(5);
    Engine::AnimationCurve curve({{0, 1, 0, 0}, {0.3f, 2, 0, 0}, {0.6f, 3, 0, 0}, {1, 4, 0, 0}});
    std::vector<float> offsets{0.5f};
    const auto copy = TrackInfo::AddRandomOffsetToKeyFrame(curve, offsets);
    EXPECT_EQ(offsets, (std::vector<float>{0.5f, 0, 0, 0}));
    ASSERT_EQ(copy->Length(), 4);
    EXPECT_NEAR(copy->Keys()[0].value, 1, 0.5f);
    EXPECT_NE(copy->Keys()[0].value, 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(copy->Keys()[i].value, curve.Keys()[i].value);
    EXPECT_EQ(curve.Keys()[0].value, 1);  // the source is untouched

    std::vector<float> none;
    EXPECT_EQ(TrackInfo::AddRandomOffsetToKeyFrame(curve, none)->Keys()[0].value, 1);
}

TEST(TrackInfoTest, RandomTracksShareTheRouteAndDrawTheirOwnOffsets) {
    Engine::SceneRandom::InitState(9);
    TrackInfo track;
    track.TrackTime = 2.5f;
    track.frameRandomOffsetX = {3, 3};
    auto a = track.GetRandomTrack();
    auto b = track.GetRandomTrack();
    EXPECT_EQ(a->RouteCurve, track.RouteCurve);
    EXPECT_EQ(b->RouteCurve, track.RouteCurve);
    EXPECT_EQ(a->TrackTime, 2.5f);
    EXPECT_NE(a->XMoveCurve->Keys()[0].value, b->XMoveCurve->Keys()[0].value);
    EXPECT_TRUE(a->frameRandomOffsetX.empty());

    // Copies keep the move keys and the time, not the flags.
    track.randomOffsetX = true;
    TrackInfo copy(track);
    EXPECT_FALSE(copy.randomOffsetX);
    EXPECT_EQ(copy.TrackTime, 2.5f);
    EXPECT_NE(copy.XMoveCurve, track.XMoveCurve);

    // Random evaluation draws fresh offsets on each call, for flagged axes only.
    track.OnLoaded();
    track.frameRandomOffsetY = {3, 3};
    const Vector3 first = track.Evaluate(0, {}, {}, true);
    const Vector3 second = track.Evaluate(0, {}, {}, true);
    EXPECT_NE(first.x, second.x);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(track.Evaluate(0, {}, {}, false).x, 0);
}

TEST(BezierTest, EndsAndExtrapolation) {
    const Vector3 a{0, 0, 0}, b{1, 2, 0}, c{3, 2, 1}, d{4, 0, 2};
    struct Case {
        float t;
        Vector3 linear, quadratic, cubic;
    } cases[] = {
        {0, a, a, a},
        {1, b, c, d},
        {0.5f, {0.5f, 1, 0}, {1.25f, 1.5f, 0.25f}, {2, 1.5f, 0.625f}},
        {2, {2, 4, 0}, {8, 0, 4}, a * -1 + b * 6 + c * -12 + d * 8},
    };
    for (const auto& k : cases) {
        const std::string at = std::to_string(k.t);
        ExpectNear(Bezier::BezierCurve(a, b, k.t), k.linear, "linear " + at);
        ExpectNear(Bezier::BezierCurve(a, b, c, k.t), k.quadratic, "quadratic " + at);
        ExpectNear(Bezier::BezierCurve(a, b, c, d, k.t), k.cubic, "cubic " + at);
    }
}

}  // namespace

namespace {

using namespace Qvn::ResourceManagement;

// Every load answers with no object, as for a path the content does not hold.
struct MissingContent : QvnTest::AssetContentStub {
    bool Exists(const std::string&, bool) override { return false; }
    std::shared_ptr<Asset> CreateAsset(const std::string& path, const AssetTypeInfo& type, bool) override {
        return std::make_shared<Asset>(path, "missing.ab", type);
    }
    std::shared_ptr<Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode) override {
        return CreateAsset(path, {}, false);
    }
};

TEST(TrackMgrTest, AListThatCannotBeLoadedLeavesTheRegistryEmpty) {
    Engine::Loop loop;
    AssetManager::SetImplForTests(std::make_shared<MissingContent>());
    Engine::LogCapture capture;
    Qvn::TrackMgr::Init("Assets/Tracks/TrackList.asset");
    EXPECT_EQ(Qvn::TrackMgr::Count(), 0u);
    EXPECT_EQ(Qvn::TrackMgr::GetTrack("any"), nullptr);
    EXPECT_TRUE(
        capture.Contains("[TrackMgr] Failed to load track asset list: Assets/Tracks/TrackList.asset"));
    EXPECT_EQ(capture.Count(Engine::LogType::Error), 1u);
    Qvn::TrackMgr::ReloadTrackResource();
    Qvn::TrackMgr::DeInit();
    EXPECT_EQ(Qvn::TrackMgr::Count(), 0u);
    AssetManager::UnloadAll();
    Qvn::ResourceMgr::Release();
    AssetManager::SetImplForTests(nullptr);

    Qvn::TrackAssetList list;
    list.assets = {"Assets/a.asset", "Assets/B.asset"};
    EXPECT_TRUE(list.Contains("Assets/B.asset"));
    EXPECT_FALSE(list.Contains("Assets/b.asset"));
}

}  // namespace
