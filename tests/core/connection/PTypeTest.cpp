// The message type registry: ids from the short name's hash, lookups, factories.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <gtest/gtest.h>

#include "ConnTestSupport.hpp"
#include "core/Runtime/Net/PType.hpp"
#include "engine/Log.hpp"

namespace {

using ProtoBuf::PType;

TEST(PType, IdsAreTheHashOfTheShortNameOverUtf16Units) {
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"abc", 1677554},
        {"UserClick", 3883769749u},
        {"ClientTCPConnect", 3153825252u},
        // One UTF-16 unit for U+00E9, two (a surrogate pair) for U+1F600.
        {"\xC3\xA9", 0xE9},
        {"\xF0\x9F\x98\x80", 0xD83Du * 131u + 0xDE00u},
    };
    for (const auto& c : cases) EXPECT_EQ(PType::BKDRHash(c.name), c.id) << c.name;
}

TEST(PType, RegisteredTypesAreFoundByShortNameAndId) {
    ConnTest::RegisterTestMessages();
    EXPECT_EQ(PType::MsgName2ID("UserClick"), 3883769749u);
    EXPECT_EQ(PType::MsgID2Name(3883769749u), "UserClick");
    EXPECT_EQ(PType::MsgID2Type(3883769749u), qvntest::UserClick::descriptor());
    // Nested messages go by their own name, without the enclosing one.
    EXPECT_EQ(PType::MsgName2ID("Inner"), PType::BKDRHash("Inner"));
    EXPECT_THROW(PType::MsgName2ID("qvntest.UserClick"), std::out_of_range);
    EXPECT_THROW(PType::MsgName2ID("NeverRegistered"), std::out_of_range);
    EXPECT_THROW(PType::MsgID2Name(12345), std::out_of_range);
    EXPECT_THROW(PType::InstantiateMsg(12345), std::out_of_range);

    auto a = PType::InstantiateMsg(3883769749u);
    auto b = PType::InstantiateMsg(3883769749u);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(std::dynamic_pointer_cast<qvntest::UserClick>(a), nullptr);

    // Registering again changes nothing visible; an enumeration registers nothing.
    PType::RegisterType<qvntest::UserClick>("qvntest.UserClick");
    PType::RegisterType<qvntest::Color>();
    EXPECT_EQ(PType::MsgName2ID("UserClick"), 3883769749u);
    EXPECT_THROW(PType::MsgName2ID("Color"), std::out_of_range);
}

TEST(PType, BadRegistrationsAndCollisions) {
    EXPECT_THROW(PType::RegisterType("x", nullptr, [] { return ProtoBuf::MessagePtr(); }),
                 std::invalid_argument);

    // Two dynamic types whose names collide modulo 2^32.
    ASSERT_EQ(PType::BKDRHash("MTxlQMQg"), PType::BKDRHash("MTCPAmar"));
    google::protobuf::FileDescriptorProto file;
    file.set_name("collide_test.proto");
    file.set_package("collide");
    file.add_message_type()->set_name("MTxlQMQg");
    file.add_message_type()->set_name("MTCPAmar");
    static google::protobuf::DescriptorPool pool;
    const auto* fd = pool.BuildFile(file);
    ASSERT_NE(fd, nullptr);
    static google::protobuf::DynamicMessageFactory factory(&pool);
    auto reg = [](const google::protobuf::Descriptor* d) {
        const auto* proto = factory.GetPrototype(d);
        PType::RegisterType(d->full_name(), d, [proto] { return ProtoBuf::MessagePtr(proto->New()); });
    };
    Engine::LogCapture log;
    reg(fd->message_type(0));
    EXPECT_FALSE(log.Contains("collide"));
    reg(fd->message_type(1));
    EXPECT_TRUE(log.Contains("[PType] message ids collide: 'MTxlQMQg' and 'MTCPAmar'"));
    // The later registration wins the id; both names keep mapping to it.
    const uint32_t id = PType::BKDRHash("MTxlQMQg");
    EXPECT_EQ(PType::MsgID2Name(id), "MTCPAmar");
    EXPECT_EQ(PType::MsgName2ID("MTxlQMQg"), id);
    EXPECT_EQ(PType::InstantiateMsg(id)->GetDescriptor()->name(), "MTCPAmar");

    // A factory registered as none fails only when used.
    PType::RegisterType("collide.MTCPAmar", fd->message_type(1), nullptr);
    EXPECT_THROW(PType::InstantiateMsg(id), std::invalid_argument);
}

}  // namespace
