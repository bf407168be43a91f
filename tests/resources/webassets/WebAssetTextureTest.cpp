// Images of texture web assets: the size read from PNG and JPEG headers, cached images read
// back as textures.

#include <gtest/gtest.h>

#include <string>

#include "engine/Application.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "resources/Runtime/WebAssets/WebAsset.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"
#include "support/TestSupport.hpp"
#include "tests/resources/webassets/WebAssetsTestUtil.hpp"

using namespace Qvn;
using namespace QvnWebAssetsTest;

namespace QvnWebAssetsTest {
// Checks how image bytes become textures, first straight from memory and then through the
// web-asset cache. Headers are built by hand with chosen sizes, loaded, and reduced by Facts to
// plain values that can be compared field by field. The cache test writes an image on a worker,
// waits for it, and then pumps until the load calls back.
TextureFacts Facts(const std::shared_ptr<Engine::Texture2D>& texture) {
    // Sizes of -1 can't be confused with the 2x2 texture that stands for an unreadable image.
    if (!texture) return {-1, -1, "<null>", 0};
    return {texture->Width(), texture->Height(), texture->Format(), texture->Data().size()};
}
}  // namespace QvnWebAssetsTest

namespace {

// Builds the marker segments of a JPEG without real picture data. Segment lengths are big-endian
// and count their own two bytes: the frame's 0x11 is 17, made of 2 for the length, 1 for the
// precision, 4 for the size and 10 filler bytes. Without the frame, a reader reaches the scan
// marker and has found no size.
std::string Jpeg(uint16_t width, uint16_t height, bool withFrame = true) {
    // The sizes are given explicitly here and below because a literal with zero bytes would
    // otherwise end at the first one.
    std::string b("\xFF\xD8", 2);
    b += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);  // APP0
    b += std::string("\xFF\xFF", 2);                                                       // fill byte
    b += std::string("\xFF\xDB\x00\x04\x00\x00", 6);                                       // a short table
    if (withFrame) {
        b += std::string("\xFF\xC2\x00\x11\x08", 5);  // progressive frame
        // Height comes before width, high byte first: 300 is written as 01 2C and 20 as 00 14.
        b.push_back(static_cast<char>(height >> 8));
        b.push_back(static_cast<char>(height & 0xFF));
        b.push_back(static_cast<char>(width >> 8));
        b.push_back(static_cast<char>(width & 0xFF));
        b += std::string(10, '\x01');
    }
    b += std::string("\xFF\xDA\x00\x02\xFF\xD9", 6);
    return b;
}

TEST(WebAssetTextureTest, ImageSizeComesFromTheHeader) {
    // Unusable input is expected to give an empty 2x2 texture, not null. The cut PNG keeps 20
    // bytes: 8 of signature, 8 of chunk head and 4 of width, so its height is missing. 0x80000000
    // is one more than a signed 32-bit size can hold, and the JPEG length 0x7FFF claims 32767
    // bytes in a six-byte input.
    struct Case {
        const char* name;
        std::string bytes;
        TextureFacts expected;  // bytes: 0 = an empty texture
    } cases[] = {
        {"png", PngHeader(640, 480) + "IDAT...", {640, 480, "PNG", 1}},
        {"jpeg after markers", Jpeg(300, 20), {300, 20, "JPG", 1}},
        {"png cut in its header", PngHeader(640, 480).substr(0, 20), {2, 2, "", 0}},
        {"png of width 0", PngHeader(0, 480), {2, 2, "", 0}},
        {"png beyond 31 bits", PngHeader(0x80000000u, 1), {2, 2, "", 0}},
        {"jpeg without a frame", Jpeg(300, 20, false), {2, 2, "", 0}},
        {"jpeg with a length past the end", std::string("\xFF\xD8\xFF\xE0\x7F\xFF", 6), {2, 2, "", 0}},
        {"text", "not an image", {2, 2, "", 0}},
        {"nothing", "", {2, 2, "", 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = Facts(
            WebAssetTexture::LoadImage({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}));
        EXPECT_EQ(facts.width, c.expected.width);
        EXPECT_EQ(facts.height, c.expected.height);
        EXPECT_EQ(facts.format, c.expected.format);
        // The expected value is used as a flag: 1 stands for the full input size, whatever that is
        // for the case.
        EXPECT_EQ(facts.bytes, c.expected.bytes ? c.bytes.size() : 0u);  // encoded bytes kept
    }
}

TEST(WebAssetTextureTest, CachedImageLoadsAsTexture) {
    QvnTest::TempDir dir("webtex");
    Engine::ApplicationSettings app;
    app.persistentDataPath = (dir.Path() / "data").string();
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    ThreadMgr::Init();
    const std::string url = "http://h/logo.png";
    // The header alone is enough, since the size is read from it and no pixels are decoded.
    WebAssetsCaching::WriteCache(url, "1", Bytes(PngHeader(64, 32)));
    // The write runs on a worker, so loading before it ends could find no file.
    ASSERT_TRUE(WaitForWorkers());

    std::shared_ptr<Engine::Texture2D> texture;
    // A separate flag is needed because a null texture is a valid answer and can't tell whether
    // the callback ran.
    bool called = false;
    WebAssetsCaching::LoadTexture(url, [&](std::shared_ptr<Engine::Texture2D> t) {
        called = true;
        texture = std::move(t);
    });
    ASSERT_TRUE(PumpUntil([&] { return called; }));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), 64);
    EXPECT_EQ(texture->Height(), 32);

    called = false;
    // The variable still holds the first texture, so null afterwards proves that the callback
    // delivered null.
    WebAssetsCaching::LoadTexture("http://h/none.png", [&](std::shared_ptr<Engine::Texture2D> t) {
        called = true;
        texture = std::move(t);
    });
    ASSERT_TRUE(PumpUntil([&] { return called; }));
    EXPECT_EQ(texture, nullptr);
    ThreadMgr::DeInit();
}

}  // namespace
