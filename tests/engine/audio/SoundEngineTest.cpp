/*
 * Tests the bank byte format by itself, then the sound engine that loads such bytes from memory
 * and plays the events they name. WriteBank makes the bytes, PlacedBank puts them at a chosen
 * alignment, and the engine gets a view of them, so they must stay in place until the bank is
 * unloaded. The engine's state is static and shared, which is why the fixture resets it before and
 * after each test. Posted events advance through RenderAudio, whose argument is the time to play.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/Audio/BankFormat.hpp"
#include "engine/Audio/SoundEngine.hpp"
#include "engine/SceneObject.hpp"

using namespace Engine::Audio;

namespace {

// Bank bytes at an address with the given offset from a 16-aligned one.
struct PlacedBank {
    PlacedBank(const BankContent& bank, size_t offset) {
        auto bytes = WriteBank(bank);
        storage = std::make_unique<uint8_t[]>(bytes.size() + 32);
        auto base = reinterpret_cast<uintptr_t>(storage.get());
        // The middle term is the step to the next 16-aligned address: 8 for a base that is 8 past
        // one, and 0, not 16, for a base already aligned. The 32 spare bytes cover a step of up to
        // 15 and an offset of up to 17.
        data = storage.get() + ((16 - base % 16) % 16) + offset;
        std::memcpy(data, bytes.data(), bytes.size());
        size = static_cast<uint32_t>(bytes.size());
    }
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* data = nullptr;
    uint32_t size = 0;
};

class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override { SoundEngine::Reset(); }
    void TearDown() override { SoundEngine::Reset(); }
};

}  // namespace

TEST(BankFormatTest, RoundTripsAndRefusesDamagedBytes) {
    BankContent bank{"SFX", {{"Play_A", 1.5f}, {"Play_\xE4\xB8\xAD", 0}}};
    auto bytes = WriteBank(bank);
    auto back = ReadBank(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "SFX");
    ASSERT_EQ(back->events.size(), 2u);
    EXPECT_EQ(back->events[0].name, "Play_A");
    EXPECT_EQ(back->events[0].duration, 1.5f);
    // Every cut is refused, never read past the end.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(ReadBank(std::span(bytes.data(), n))) << n;
    }
    // A count that the bytes cannot hold is refused before anything is reserved.
    auto huge = WriteBank({"X", {}});
    // A bank without events ends in its event count, so these four bytes claim a huge number of
    // events with nothing behind them.
    std::memset(huge.data() + huge.size() - 4, 0xFF, 4);
    EXPECT_FALSE(ReadBank(huge));
    auto wrongMagic = bytes;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(ReadBank(wrongMagic));
}

TEST_F(SoundEngineTest, MemoryViewsMustBeAlignedAndStayUnmoved) {
    PlacedBank aligned({"SFX", {{"Play_A", 1}}}, 0);
    PlacedBank misaligned({"SFX2", {{"Play_B", 1}}}, 8);
    AkBankID id = 0, id2 = 0;
    // The bytes are as valid as the other bank's; the address, 8 past a 16-byte boundary, is the
    // reason for the refusal.
    EXPECT_EQ(SoundEngine::LoadBankMemoryView(misaligned.data, misaligned.size, id2), AK_Fail);
    ASSERT_EQ(SoundEngine::LoadBankMemoryView(aligned.data, aligned.size, id), AK_Success);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(SoundEngine::LoadedBanks(), std::vector<std::string>{"SFX"});
    // Another address is not the loaded bank.
    EXPECT_EQ(SoundEngine::UnloadBank(id, aligned.data + 16), AK_Fail);
    // Memory changed while loaded shows at unload.
    aligned.data[aligned.size - 1] ^= 0x55;
    // The unload itself still succeeds, and the change is reported only through the fault count.
    EXPECT_EQ(SoundEngine::UnloadBank(id, aligned.data), AK_Success);
    EXPECT_EQ(SoundEngine::MemoryFaults(), 1);
    EXPECT_TRUE(SoundEngine::LoadedBanks().empty());
}

TEST_F(SoundEngineTest, PostsEndAfterTheirDurationWithTheFlagsAsked) {
    PlacedBank bank({"SFX", {{"Play_A", 2.0f}, {"Play_B", 1.0f}}}, 0);
    AkBankID id = 0;
    ASSERT_EQ(SoundEngine::LoadBankMemoryView(bank.data, bank.size, id), AK_Success);
    auto hero = Engine::SceneObject::CreateTemplate("Hero");
    auto& obj = *hero;
    std::vector<std::pair<int, AkCallbackType>> calls;
    int cookieA = 1, cookieB = 2;
    // Each post passes the address of its own int as the cookie, and the value behind it tells the
    // posts apart in the record.
    auto record = [&](void* cookie, AkCallbackType type, const AkCallbackInfo&) {
        calls.emplace_back(*static_cast<int*>(cookie), type);
    };
    EXPECT_EQ(SoundEngine::PostEvent("Play_Missing", &obj, AK_EndOfEvent, record, &cookieA), 0u);
    auto a = SoundEngine::PostEvent("Play_A", &obj, AK_EndOfEvent | AK_Marker, record, &cookieA);
    auto b = SoundEngine::PostEvent("Play_B", &obj, AK_EndOfEvent, record, &cookieB);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    SoundEngine::RenderAudio(0.5);
    EXPECT_TRUE(calls.empty());
    SoundEngine::RenderAudio(0.5);  // B ends, A reaches its marker
    // Two half-second renders reach 1.0 s, the end of B and the middle of A, where the marker
    // comes. B did not ask for markers, so none was recorded at its own middle, 0.5 s.
    EXPECT_EQ(calls, (std::vector<std::pair<int, AkCallbackType>>{{1, AK_Marker}, {2, AK_EndOfEvent}}));
    calls.clear();
    EXPECT_TRUE(SoundEngine::EndPost(a));
    // Rendering no time at all is enough to deliver the end that EndPost brought forward; by its
    // duration, A had another second to play.
    SoundEngine::RenderAudio(0);
    EXPECT_EQ(calls, (std::vector<std::pair<int, AkCallbackType>>{{1, AK_EndOfEvent}}));
    EXPECT_TRUE(SoundEngine::PlayingIds().empty());

    // Scripted answers.
    SoundEngine::RefusePost("Play_A");
    EXPECT_EQ(SoundEngine::PostEvent("Play_A", &obj), 0u);
    SoundEngine::SetUnloadAnswer("SFX", AK_Fail);
    // A refused unload leaves the bank loaded, so the same id and address work once the answer is
    // changed back.
    EXPECT_EQ(SoundEngine::UnloadBank(id, bank.data), AK_Fail);
    SoundEngine::SetUnloadAnswer("SFX", AK_Success);
    EXPECT_EQ(SoundEngine::UnloadBank(id, bank.data), AK_Success);
    SoundEngine::SetLoadAnswer("SFX", AK_PathNotFound);
    EXPECT_EQ(SoundEngine::LoadBankMemoryView(bank.data, bank.size, id), AK_PathNotFound);
    EXPECT_EQ(SoundEngine::MemoryFaults(), 0);
}
