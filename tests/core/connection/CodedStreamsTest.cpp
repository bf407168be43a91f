// The message manager's per-thread coded streams over memory streams.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/Runtime/Net/MessageMgr.hpp"

namespace {

using Qvn::MessageMgr;

TEST(CodedStreams, WriteThenReadBackAndResetOntoTheNextStream) {
    Net::Common::MemoryStream out;
    auto& writer = MessageMgr::GetCodedOutputStream(out);
    writer.WriteVarint32(300);
    writer.WriteString("hello");
    writer.Trim();
    EXPECT_EQ(out.Length(), 2u + 5u);

    // The same thread's stream, set onto another memory stream; the first keeps its bytes.
    Net::Common::MemoryStream other;
    auto& again = MessageMgr::GetCodedOutputStream(other);
    EXPECT_EQ(&again, &writer);
    again.WriteVarint64(1);
    again.Trim();
    EXPECT_EQ(other.Length(), 1u);
    EXPECT_EQ(out.Length(), 7u);

    out.SetPosition(0);
    auto& reader = MessageMgr::GetCodedInputStream(out);
    uint32_t n = 0;
    std::string text;
    ASSERT_TRUE(reader.ReadVarint32(&n));
    EXPECT_EQ(n, 300u);
    ASSERT_TRUE(reader.ReadString(&text, 5));
    EXPECT_EQ(text, "hello");
    EXPECT_FALSE(reader.ReadVarint32(&n)) << "the end of the stream";

    // Another thread has its own pair.
    const void* theirs = nullptr;
    std::thread([&] {
        Net::Common::MemoryStream s;
        theirs = &MessageMgr::GetCodedOutputStream(s);
    }).join();
    EXPECT_NE(theirs, static_cast<const void*>(&writer));
}

}  // namespace
