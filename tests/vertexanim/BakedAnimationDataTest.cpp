/*
 * Checks how baked animation data is read from JSON: the grouping of material entries by clip, the
 * bone table index, the refusal of malformed input and the parameter name hash. The asset cases
 * load fixtures and are skipped when the fixture directory is empty, while the hash case needs
 * none.
 */
#include "VertexAnimFixture.hpp"
#include "engine/Bundle/AssetObjects.hpp"

using namespace VertexAnimTest;

TEST(BakedAnimationData, FixturesReadAndGroupAlike) {
    if (FixtureDir().empty()) GTEST_SKIP() << "python3 could not write the fixtures";
    auto model = LoadFixture("model");
    auto sequential = LoadFixture("sequential");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(sequential, nullptr);
    for (size_t clip = 0; clip < 3; ++clip) {
        auto a = MaterialInfosForClip(model->materialInfos, clip);
        auto b = MaterialInfosForClip(sequential->materialInfos, clip);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_EQ(b.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(a[i].meshRendererName, b[i].meshRendererName);
            EXPECT_EQ(a[i].sampleOffset, b[i].sampleOffset);
            // Each offset encodes its place: entry 1 of clip 2 holds 2 * 10 + 1 = 21, so a wrongly
            // grouped entry shows up by value.
            EXPECT_EQ(a[i].sampleOffset, static_cast<float>(clip * 10 + i));
        }
    }
    // Bone 2 at frame 4 of a clip starting at 30, three bones.
    EXPECT_EQ(BakedAnimationData::BoneEntryIndex(model->animationInfo[0], model->BoneCount(), 4, 2), 44u);
    // Start 30 plus 4 frames of 3 bones plus bone 2 is 44, and the fixture stores that index as x.
    EXPECT_EQ(model->cpuDrivenCustomBoneTranslations[44].x, 44);
    // Absent events and default speed.
    const auto& pose = model->animationStateInfo[2];
    EXPECT_FALSE(pose.events.has_value());
    EXPECT_EQ(pose.speedInfo.speed, 1);
    EXPECT_FALSE(pose.speedInfo.speedParameterActive);
    EXPECT_EQ(model->parameterInfo[0].nameHash, Engine::AnimatorNameHash("attack"));
}

TEST(BakedAnimationData, BrokenAssetsAreRefusedWithOneLine) {
    if (FixtureDir().empty()) GTEST_SKIP() << "python3 could not write the fixtures";
    const std::pair<const char*, const char*> rows[] = {
        {"bad_no_state", "no state"},
        {"bad_clip_index", "names clip 3"},
        {"bad_no_frames", "fewer than one frame"},
        {"bad_negative_length", "negative or non-finite length"},
        {"bad_short_bones", "bone tables are shorter"},
        {"bad_huge_frames", "totalFrames is not a 32-bit whole number"},
    };
    for (auto [file, why] : rows) {
        // Opened anew for each file, so the count of one belongs to this file alone.
        Engine::LogCapture log;
        EXPECT_EQ(LoadFixture(file), nullptr) << file;
        EXPECT_EQ(log.Count(Engine::LogType::Error), 1u) << file;
        EXPECT_TRUE(log.Contains(why)) << file;
    }
    Engine::LogCapture log;
    const std::pair<const char*, const char*> texts[] = {
        {"[1]", "is not an object"},
        {"{\"animationInfo\": [], \"animationStateInfo\": {}}", "is not a list"},
        {"{\"animationStateInfo\": []}", "animationInfo is missing"},
        {"[[[[[[[[[[]]]]]]]]]]", "nested too deep"},
        {"{", "not JSON"},
    };
    for (auto [json, why] : texts) {
        // Without this a message from an earlier row could satisfy the check below.
        log.Clear();
        EXPECT_EQ(BakedAnimationData::FromJson(json, "t"), nullptr) << json;
        EXPECT_TRUE(log.Contains(why)) << json;
    }
    EXPECT_EQ(BakedAnimationData::FromData(Engine::DataAsset("x", "Other", "{}")), nullptr);

    log.Clear();
    auto wrong = LoadFixture("wrong_hash");
    ASSERT_NE(wrong, nullptr);  // kept
    EXPECT_EQ(log.Count(Engine::LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("Parameter run"));
    // A hash that does not fit its name is only warned about; the stored number stays and is not
    // recomputed.
    EXPECT_EQ(wrong->parameterInfo[1].nameHash, 12345);
}

TEST(BakedAnimationData, NameHashIsTheSignedCrc32) {
    // zlib.crc32 as python gives it, read signed.
    EXPECT_EQ(Engine::AnimatorNameHash("Idle"), 2081823275);
    EXPECT_EQ(Engine::AnimatorNameHash(""), 0);
    // The unsigned checksum is 3467126873, above the signed 32-bit range; less 2^32 it becomes
    // this negative value.
    EXPECT_EQ(Engine::AnimatorNameHash("Base Layer.Run"), -827840423);
}
