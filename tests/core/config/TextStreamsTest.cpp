// Zero-copy text asset streams and the separated-value readers over them.
#include <gtest/gtest.h>

#include <memory>

#include "core/Runtime/Localization/XSVReaders.hpp"
#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"
#include "engine/Bundle/AssetObjects.hpp"

namespace QvnTableTest {
namespace {

using Qvn::Misc::TextAssetExStream;

// The stream reads the bytes where they lie, so the text is first moved into a shared string that
// is also handed over as owner. The pointer is taken from that string and not from the argument,
// which may be a temporary.
std::unique_ptr<TextAssetExStream> Over(const std::string& text) {
    auto owned = std::make_shared<std::string>(text);
    return std::make_unique<TextAssetExStream>(reinterpret_cast<const uint8_t*>(owned->data()),
                                               static_cast<int64_t>(owned->size()), owned);
}

TEST(TextAssetExStream, ReadsInPlaceAndRunsTheCallbackOnce) {
    auto asset = std::make_shared<Engine::TextAsset>("t", std::vector<uint8_t>{'a', 'b', 'c'});
    auto stream = Qvn::Misc::TextAssetEx::GetStream(asset);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Bytes().data(), asset->Bytes().data()) << "no copy";
    EXPECT_FALSE(stream->UseManagedBuffer());
    int calls = 0;
    stream->OnDispoing = [&] { ++calls; };
    uint8_t buf[8];
    // The buffer has room for 8 bytes but the asset holds 3, so the read is short and leaves the
    // position at the end, where ReadByte gives -1.
    EXPECT_EQ(stream->Read(buf), 3u);
    EXPECT_EQ(stream->ReadByte(), -1);
    // 3 - 2 = 1, the index of 'b'. Reading it moves the position to 2, so the next seek by -5
    // would land on -3 and throws.
    EXPECT_EQ(stream->Seek(-2, Qvn::Misc::SeekOrigin::End), 1);
    EXPECT_EQ(stream->ReadByte(), 'b');
    EXPECT_THROW(stream->Seek(-5, Qvn::Misc::SeekOrigin::Current), Qvn::Misc::StreamIOError);
    EXPECT_THROW(stream->Write(buf), Qvn::Misc::StreamNotSupportedError);
    stream->Detach();  // native memory: stays open
    EXPECT_EQ(stream->Length(), 3);
    stream->Close();
    stream->Close();
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(stream->Read(buf), Qvn::Misc::StreamClosedError);
    // The destructor closes too, so two Close calls and this reset must together give one
    // callback.
    stream.reset();
    EXPECT_EQ(calls, 1);

    auto empty = Over("");
    EXPECT_EQ(empty->Length(), 0);
    EXPECT_EQ(empty->Read(buf), 0u);
}

TEST(TextAssetExStream, DisposeWithoutDisposingSkipsTheCallbackForGood) {
    auto stream = Over("xyz");
    int calls = 0;
    stream->OnDispoing = [&] { ++calls; };
    // Dispose(false) closes the stream without the callback, and neither the later Close nor the
    // destructor may make up for it.
    stream->Dispose(false);
    EXPECT_FALSE(stream->CanRead());
    stream->Close();
    stream.reset();
    EXPECT_EQ(calls, 0);

    auto managed = TextAssetExStream::OverManagedBuffer(std::make_shared<const std::vector<uint8_t>>(4, 'm'));
    ASSERT_TRUE(managed->UseManagedBuffer());
    managed->OnDispoing = [&] { ++calls; };
    // On a managed buffer Detach does run the callback, taking calls from 0 to 1. Close then gives
    // up the buffer without a second call.
    managed->Detach();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(managed->UseManagedBuffer()) << "detach keeps the buffer pinned";
    managed->Close();
    EXPECT_FALSE(managed->UseManagedBuffer());
    EXPECT_EQ(calls, 1);
}

TEST(XSVTextReader, FieldsAndLines) {
    using Qvn::Localization::XSVTextReader;
    XSVTextReader r;
    r.Set("a\tb", '\t');
    EXPECT_EQ(r.ReadString(), "a");
    EXPECT_EQ(r.ReadString(), "b");
    EXPECT_THROW(r.ReadString(), std::out_of_range);
    EXPECT_FALSE(r.NextLine());

    // The second line starts with the separator, so its first field is empty. The line end after
    // "second" opens no third line.
    r.Set("k\tv\n\tsecond\n", '\t');
    EXPECT_EQ(r.ReadString(), "k");
    EXPECT_EQ(r.ReadString(), "v") << "the last field stops at its line end";
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.ReadString(), "second");
    EXPECT_FALSE(r.NextLine());

    r.Set("x\ny\tz\r\nw", '\t');
    EXPECT_EQ(r.ReadString(), "x\ny") << "with CR LF line ends a lone LF stays in the field";
    EXPECT_EQ(r.ReadString(), "z");
    ASSERT_TRUE(r.NextLine());
    EXPECT_EQ(r.ReadString(), "w");
    r.Rewind();
    EXPECT_EQ(r.ReadString(), "x\ny");

    // Empty text still has one line with one empty field, so the first ReadString returns "" and
    // does not throw.
    XSVTextReader none;
    none.Set("", ',');
    EXPECT_EQ(none.ReadString(), "");
    EXPECT_FALSE(none.NextLine());
}

TEST(XSVStreamReader, FieldsLinesAndRewind) {
    using Qvn::Localization::XSVStreamReader;
    // Three line forms in one text: CR LF, a lone CR and a last line without an end. Unlike
    // XSVTextReader, ReadString runs on over line ends, so "z" follows "y" without NextLine, and
    // the closing comma yields one more empty field.
    XSVStreamReader r(Over("\xEF\xBB\xBFx,y\r\nz\rlast,"), ',');
    EXPECT_EQ(r.ReadString(), "x");
    EXPECT_EQ(r.ReadString(), "y");
    EXPECT_EQ(r.ReadString(), "z");
    EXPECT_EQ(r.ReadString(), "last");
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_TRUE(r.EndOfStream());
    r.Rewind();
    EXPECT_EQ(r.ReadString(), "x") << "the byte-order mark is skipped again";
    // The first NextLine skips the unread "y" and the second skips all of the "z" line.
    EXPECT_TRUE(r.NextLine());
    EXPECT_TRUE(r.NextLine());
    EXPECT_EQ(r.ReadString(), "last");
    EXPECT_FALSE(r.NextLine());
    EXPECT_THROW(XSVStreamReader(std::unique_ptr<TextAssetExStream>(), ','), std::runtime_error);
}

}  // namespace
}  // namespace QvnTableTest
