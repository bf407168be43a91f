#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>
#include <streambuf>
#include <thread>
#include <type_traits>

#include "core/Runtime/Utils/BinaryReaderWithStringTable.hpp"
#include "core/Runtime/Utils/BinaryWriterWithStringTable.hpp"
#include "core/Runtime/Utils/MemoryInputStream.hpp"
#include "engine/Text/Hex.hpp"
#include "support/TestSupport.hpp"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        Engine::Hex::AppendByte(out, c, Engine::Hex::Case::Upper);
    }
    return out;
}

std::string Written(const std::vector<std::string>& texts) {
    std::ostringstream out;
    {
        BinaryWriterWithStringTable w(out);
        for (const auto& t : texts) w.Write(t);
    }
    return out.str();
}

// A stream that can only be read forward.
class ForwardOnlyBuf : public std::streambuf {
public:
    explicit ForwardOnlyBuf(std::string data) : m_data(std::move(data)) {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

private:
    std::string m_data;
};

BinaryStreamError::Kind ErrorOf(const std::string& bytes, int strings) {
    auto data = Bytes(bytes);
    Qvn::MemoryInputStream rMemory(data);
    BinaryReaderWithStringTable r(rMemory);
    try {
        for (int i = 0; i < strings; ++i) r.ReadString();
        r.ReadInt32();
    } catch (const BinaryStreamError& e) {
        return e.GetKind();
    }
    ADD_FAILURE() << "no error for " << Hex(bytes);
    return BinaryStreamError::Kind::NotSupported;
}

}  // namespace

TEST(StringTable, WriterProducesTheWorkedBytes) {
    EXPECT_EQ(Hex(Written({"a", "b", "a"})), "00 00 00 00 01 61 01 00 00 00 01 62 00 00 00 00 01 61");
    EXPECT_EQ(Hex(Written({""})), "00 00 00 00 00");
    std::string twoHundred = Written({std::string(200, 'z')});
    EXPECT_EQ(Hex(twoHundred.substr(0, 6)), "00 00 00 00 C8 01");
    EXPECT_EQ(twoHundred.size(), 206u);
    EXPECT_THROW(
        {
            std::ostringstream out;
            BinaryWriterWithStringTable w(out);
            w.Write(static_cast<const char*>(nullptr));
        },
        std::invalid_argument);
}

TEST(StringTable, RepeatsAreOneInternedObject) {
    auto data = Bytes(Written({"a", "b", "a"}));
    Qvn::MemoryInputStream rMemory(data);
    BinaryReaderWithStringTable r(rMemory);
    const std::string& first = r.ReadString();
    const std::string& second = r.ReadString();
    const std::string& third = r.ReadString();
    EXPECT_EQ(first, "a");
    EXPECT_EQ(second, "b");
    EXPECT_EQ(&first, &third);
    // Another reader of an equal text gets the same process-wide instance.
    Qvn::MemoryInputStream otherMemory(data);
    BinaryReaderWithStringTable other(otherMemory);
    EXPECT_EQ(&other.ReadString(), &first);
}

TEST(StringTable, ReadsWhatPythonStructWrote) {
    std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "python3 not found";
    QvnTest::TempDir dir("stringtable");
    auto out = dir / "table.bin";
    QvnTest::ChildProcess child;
    ASSERT_TRUE(
        child.Start({python, (QvnTest::SourceDir() / "tests/fixtures/formats/write_string_table.py").string(),
                     out.string()}));
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0);

    std::string bytes = QvnTest::ReadFile(out);
    auto data = Bytes(bytes);
    std::ifstream file(out, std::ios::binary);
    std::istringstream memoryStream(bytes);
    // Over memory, over a file stream and over a string stream: the same values.
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        std::unique_ptr<BinaryReaderWithStringTable> r;
        Qvn::MemoryInputStream memory(data);
        if (mode == 0) r = std::make_unique<BinaryReaderWithStringTable>(memory);
        if (mode == 1) r = std::make_unique<BinaryReaderWithStringTable>(file);
        if (mode == 2) r = std::make_unique<BinaryReaderWithStringTable>(memoryStream);
        const std::string& name = r->ReadString();
        EXPECT_EQ(name, "name");
        EXPECT_EQ(r->ReadInt32(), -7);
        EXPECT_EQ(r->ReadString(), "");
        const std::string& unicode = r->ReadString();
        EXPECT_EQ(unicode, "名前 ✓ 😀");
        EXPECT_EQ(r->ReadDouble(), 2.5);
        EXPECT_EQ(r->ReadString(), std::string(200, 'x'));
        EXPECT_EQ(&r->ReadString(), &name);
        EXPECT_EQ(r->ReadSingle(), -0.75f);
        EXPECT_TRUE(r->ReadBoolean());
        EXPECT_EQ(r->ReadString(), std::string(20000, 'y'));
        EXPECT_EQ(r->ReadInt64(), -(int64_t{1} << 40));
        // A known id followed by other bytes: the first text, and the bytes are skipped.
        EXPECT_EQ(&r->ReadString(), &unicode);
        EXPECT_EQ(r->ReadUInt16(), 0xBEEF);
        EXPECT_THROW(r->ReadByte(), BinaryStreamError);
    }
}

TEST(StringTable, RoundTripOfEveryValueKind) {
    std::ostringstream out;
    {
        BinaryWriterWithStringTable w(out);
        w.Write(true);
        w.Write(uint8_t{200});
        w.Write(int8_t{-100});
        w.Write(int16_t{-12345});
        w.Write(uint16_t{54321});
        w.Write(int32_t{INT32_MIN});
        w.Write(uint32_t{UINT32_MAX});
        w.Write(int64_t{INT64_MIN});
        w.Write(uint64_t{UINT64_MAX});
        w.Write(1.25f);
        w.Write(-1e300);
        w.Write("tail");
    }
    auto data = Bytes(out.str());
    Qvn::MemoryInputStream rMemory(data);
    BinaryReaderWithStringTable r(rMemory);
    EXPECT_TRUE(r.ReadBoolean());
    EXPECT_EQ(r.ReadByte(), 200);
    EXPECT_EQ(r.ReadSByte(), -100);
    EXPECT_EQ(r.ReadInt16(), -12345);
    EXPECT_EQ(r.ReadUInt16(), 54321);
    EXPECT_EQ(r.ReadInt32(), INT32_MIN);
    EXPECT_EQ(r.ReadUInt32(), UINT32_MAX);
    EXPECT_EQ(r.ReadInt64(), INT64_MIN);
    EXPECT_EQ(r.ReadUInt64(), UINT64_MAX);
    EXPECT_EQ(r.ReadSingle(), 1.25f);
    EXPECT_EQ(r.ReadDouble(), -1e300);
    EXPECT_EQ(r.ReadString(), "tail");
}

TEST(StringTable, MalformedInputFailsWithItsKind) {
    using K = BinaryStreamError::Kind;
    struct Case {
        const char* what;
        std::string bytes;
        int strings;  // strings read before one more int32
        K kind;
    };
    const std::string id0("\0\0\0\0", 4);
    const Case cases[] = {
        {"id cut short", std::string("\0\0", 2), 1, K::EndOfStream},
        {"count missing", id0, 1, K::EndOfStream},
        {"count above what is left", id0 + "\x05" + "ab", 1, K::EndOfStream},
        {"huge count, nothing behind it", id0 + "\xFF\xFF\xFF\xFF\x07", 1, K::EndOfStream},
        {"negative count", id0 + "\x80\x80\x80\x80\x08", 1, K::InvalidLength},
        {"six-byte count", id0 + "\x80\x80\x80\x80\x80\x01", 1, K::Format},
        {"negative count on a repeat", id0 + "\x01" + "a" + id0 + "\xFF\xFF\xFF\xFF\x0F", 2,
         K::InvalidLength},
        {"repeat skipping past the end", id0 + "\x01" + "a" + id0 + "\x10" + "abc", 2, K::EndOfStream},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.bytes, c.strings), c.kind);
    }
}

TEST(StringTable, RepeatNeedsASeekableStream) {
    ForwardOnlyBuf buf(Written({"a", "a"}));
    std::istream in(&buf);
    BinaryReaderWithStringTable r(in);
    EXPECT_EQ(r.ReadString(), "a");
    try {
        r.ReadString();
        FAIL() << "no error";
    } catch (const BinaryStreamError& e) {
        EXPECT_EQ(e.GetKind(), BinaryStreamError::Kind::NotSupported);
    }
}

TEST(StringTable, IllFormedUtf8ReadsAsReplacementCharacters) {
    std::string bytes = std::string("\0\0\0\0", 4) + "\x03" + "a\xFF" + "b";
    auto data = Bytes(bytes);
    Qvn::MemoryInputStream rMemory(data);
    BinaryReaderWithStringTable r(rMemory);
    EXPECT_EQ(r.ReadString(),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(StringTable, ConcurrentReadersShareOneInstance) {
    const std::string text = "shared by threads " + std::to_string(reinterpret_cast<uintptr_t>(&text));
    auto data = Bytes(Written({text, "b", text}));
    std::vector<const std::string*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            Qvn::MemoryInputStream rMemory(data);
            BinaryReaderWithStringTable r(rMemory);
            seen[i] = &r.ReadString();
        });
    }
    for (auto& t : threads) t.join();
    for (const auto* p : seen) {
        EXPECT_EQ(p, seen[0]);
        EXPECT_EQ(*p, text);
    }
}

// The reader reads streams only; bytes in memory come through an in-memory stream, which
// also seeks over repeated texts.
TEST(StringTable, ReadsBytesInMemoryThroughAStream) {
    EXPECT_FALSE((std::is_constructible_v<BinaryReaderWithStringTable, std::span<const uint8_t>>));
    EXPECT_FALSE((std::is_constructible_v<BinaryReaderWithStringTable, const std::vector<uint8_t>&>));
    const std::string bytes = Written({"a", "b", "a"});
    const auto data = Bytes(bytes);
    Qvn::MemoryInputStream in(data);
    BinaryReaderWithStringTable r(in);
    const std::string& first = r.ReadString();
    EXPECT_EQ(r.ReadString(), "b");
    EXPECT_EQ(&r.ReadString(), &first);
    EXPECT_EQ(in.tellg(), std::streampos(static_cast<std::streamoff>(data.size())));
}
