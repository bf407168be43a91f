// BI records: the byte-exact encoding (fixed five-byte nested lengths, the declared order),
// decoding of what protobuf writes and of damaged input, the text form and the registry.
// Generated protobuf classes of the same schema are the independent reader and writer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bi_records.pb.h"
#include "core/Runtime/Net/PType.hpp"
#include "engine/Text/Hex.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"

namespace {

// Builds BI records by hand and compares their encoded bytes, decoded fields and text form with
// literals worked out from the schema. Hex and Bytes convert between raw bytes and the spaced hex
// of the expectations, and Encoded joins Encode with Hex. The BiOracle classes parse what the
// records write and write what the records parse, so a mistake shared by Encode and Decode still
// shows. The registry test calls the registration function before it looks up a name, and the
// other tests need no set-up.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        Engine::Hex::AppendByte(out, c, Engine::Hex::Case::Upper);
    }
    return out;
}

// Reads two digits and then steps over one separator, so the text must be digit pairs divided by
// exactly one space. The loop condition amounts to i < hex.size(), which makes an empty text give
// no bytes. "52 02" is read at offsets 0 and 3.
std::string Bytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size() + 1; i += 3)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

template <class R>
std::string Encoded(const R& record) {
    std::string out;
    record.Encode(out);
    return Hex(out);
}

// Each literal is a run of tag and payload, the tag being field number * 8 + wire type. 18 is
// field 3 as a varint, and 1105 = 8 * 128 + 81 becomes D1 08.
TEST(BIRecords, EncodingIsByteExact) {
    Qvn::UserClick click;
    click.Sid = 3;
    click.GameCd = 1105;
    click.EventId = "-1";
    click.ControlId = "btn";
    // The map is field 100: 100 * 8 + 2 = 802, written A2 06. Its entry holds 12 bytes of key and
    // 3 of value, so the length is 15, padded to five bytes as 8F 80 80 80 00. BusinessName, field
    // 11 (5A), follows it, so fields go out in declared order and not by number.
    click.JsonAttrs.InsertOrAssign("attribute1", "a");
    click.BusinessName = "b";
    EXPECT_EQ(Encoded(click),
              "10 03 18 D1 08 3A 02 2D 31 42 03 62 74 6E A2 06 8F 80 80 80 00 0A 0A 61 74 74 72 69 62 75 74 "
              "65 31 12 01 "
              "61 5A 01 62");

    EXPECT_EQ(Encoded(Qvn::UserEvent{}), "") << "defaults write nothing";
    Qvn::ClientFps fps;
    EXPECT_EQ(Encoded(fps), "52 80 80 80 80 00") << "the list is always written";
    // The padded length counts payload bytes: three one-byte samples give 83 80 80 80 00.
    fps.FpsArr = {30, 31, 29};
    EXPECT_EQ(Encoded(fps), "52 83 80 80 80 00 1E 1F 1D");
    // Negative zero compares equal to zero and counts as a default, although its bits differ. Only
    // FpsArrDuration is added: tag 5D, then 1.5 as four little-endian bytes.
    fps.SinceStartup = -0.0f;
    fps.FpsArrDuration = 1.5f;
    EXPECT_EQ(Encoded(fps), "52 83 80 80 80 00 1E 1F 1D 5D 00 00 C0 3F") << "negative zero is not written";

    Qvn::ClientTCPConnect connect;
    // A negative integer is sign-extended to 64 bits, which takes the full ten varint bytes.
    connect.TimeNameLookup = -1;
    EXPECT_EQ(Encoded(connect), "70 FF FF FF FF FF FF FF FF FF 01");

    Qvn::UserEvent empty;
    // An entry whose key and value are both empty is still written, as a tag with a zero length,
    // because the defaults are left out inside the entry too.
    empty.JsonAttrs.InsertOrAssign("", "");
    EXPECT_EQ(Encoded(empty), "A2 06 80 80 80 80 00");

    Qvn::InGameMail mail;
    // CreatedAt is field 4 (20) in one record and field 5 (28) in the other, so numbers cannot be
    // carried over from a field of the same name. The reward list also writes nothing while it is
    // empty, unlike FpsArr.
    mail.CreatedAt = 1;
    Qvn::UserFte fte;
    fte.CreatedAt = 1;
    EXPECT_EQ(Encoded(mail), "20 01");
    EXPECT_EQ(Encoded(fte), "28 01");
    mail.RewardList.InsertOrAssign("k", "v");
    mail.ActivityType = "t";
    mail.Content = "c";
    EXPECT_EQ(Encoded(mail), "20 01 8A 01 01 74 92 01 86 80 80 80 00 0A 01 6B 12 01 76 9A 01 01 63");

    Qvn::UserFte cjk;
    // The length counts UTF-8 bytes and not characters: three characters of three bytes give 09. A
    // plain string has a minimal length, as only maps and packed lists are padded.
    cjk.TaskId = "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89";  // three CJK characters
    EXPECT_EQ(Encoded(cjk), "42 09 E4 B8 80 E4 BA 8C E4 B8 89");
}

TEST(BIRecords, ProtobufReadsWhatWeWriteAndWeReadWhatItWrites) {
    Qvn::ClientHttpRequest ours;
    ours.TestFlag = 1;
    // The value needs more than 32 bits, so a reader or writer that narrowed Sid would fail here.
    ours.Sid = 1234567890123;
    ours.UserId = "42";
    ours.Host = "h";
    ours.Port = 443;
    ours.Code = -7;
    ours.TimeTotal = 300;
    ours.JsonAttrs.InsertOrAssign("a", "1");
    // The empty value is left out of the entry, and the key must still reach the other side with
    // "" as its value.
    ours.JsonAttrs.InsertOrAssign("b", "");
    std::string bytes;
    ours.Encode(bytes);
    BiOracle::ClientHttpRequest theirs;
    ASSERT_TRUE(theirs.ParseFromString(bytes));
    EXPECT_EQ(theirs.sid(), 1234567890123);
    EXPECT_EQ(theirs.code(), -7);
    EXPECT_EQ(theirs.port(), 443);
    EXPECT_EQ(theirs.timetotal(), 300);
    EXPECT_EQ(theirs.jsonattrs().at("a"), "1");
    EXPECT_EQ(theirs.jsonattrs().at("b"), "");

    Qvn::ClientFps fpsOurs;
    // The -1 takes more than one varint byte, so the byte length of the packed list differs from
    // its number of samples.
    fpsOurs.FpsArr = {30, 60, -1};
    fpsOurs.SinceStartup = 12.5f;
    bytes.clear();
    fpsOurs.Encode(bytes);
    BiOracle::ClientFps fpsTheirs;
    ASSERT_TRUE(fpsTheirs.ParseFromString(bytes));
    EXPECT_EQ(std::vector<int32_t>(fpsTheirs.fpsarr().begin(), fpsTheirs.fpsarr().end()),
              (std::vector<int32_t>{30, 60, -1}));
    EXPECT_FLOAT_EQ(fpsTheirs.sincestartup(), 12.5f);

    // protobuf's own (minimal-length) writing, read back by ours.
    BiOracle::InGameMail mailTheirs;
    mailTheirs.set_createdat(99);
    mailTheirs.set_attachment("att");
    (*mailTheirs.mutable_rewardlist())["gold"] = "5";
    (*mailTheirs.mutable_jsonattrs())["x"] = "y";
    Qvn::InGameMail mailOurs;
    mailOurs.Decode(mailTheirs.SerializeAsString());
    EXPECT_EQ(mailOurs.CreatedAt, 99);
    EXPECT_EQ(mailOurs.Attachment, "att");
    EXPECT_EQ(mailOurs.RewardList.at("gold"), "5");
    EXPECT_EQ(mailOurs.JsonAttrs.size(), 1u);
    EXPECT_EQ(mailOurs.JsonAttrs.at("x"), "y");
}

TEST(BIRecords, DecodingResetsSkipsAndRefusesDamage) {
    Qvn::ClientFps fps;
    // Old values are put in every kind of field first, because Decode must replace the record and
    // not merge into it.
    fps.Stage = "old";
    fps.FpsArr = {1};
    fps.JsonAttrs.InsertOrAssign("old", "1");
    // Samples 30 and 31 packed, 7 unpacked (tag 50), an unknown field 12, field 8 with the wrong
    // wire type, an empty map entry and one with an empty key.
    fps.Decode(Bytes("52 02 1E 1F 50 07 60 05 40 01 A2 06 00 A2 06 03 12 01 76"));
    // The unpacked 7 is skipped for its wire type and not appended, so only the packed samples
    // remain.
    EXPECT_EQ(fps.FpsArr, (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(fps.Stage, "");
    // The zero-length entry must add nothing. Stored under the empty key, it would make the
    // following entry a duplicate, which is refused as damage. The second entry has only a value,
    // so its key defaults to "".
    ASSERT_EQ(fps.JsonAttrs.size(), 1u);
    EXPECT_EQ(fps.JsonAttrs.at(""), "v");

    struct Case {
        const char* name;
        const char* hex;
    };
    // Each input breaks one rule. "42 05 61" promises five bytes and has one, the long varint runs
    // to eleven bytes where ten is the limit, and "4D 00 00" gives two of a float's four bytes.
    const Case damaged[] = {
        {"a length beyond the end", "42 05 61"},
        {"a tag of value 0", "08 01 00"},
        {"an over-long varint", "10 FF FF FF FF FF FF FF FF FF FF 01"},
        {"a truncated varint", "10 FF"},
        {"a key given twice", "A2 06 03 0A 01 6B A2 06 03 0A 01 6B"},
        {"a float cut short", "4D 00 00"},
    };
    for (const auto& c : damaged) {
        Qvn::ClientFps record;
        EXPECT_THROW(record.Decode(Bytes(c.hex)), Qvn::BIDecodeError) << c.name;
    }
    Qvn::ClientTCPConnect connect;
    connect.Decode(Bytes("70 FF FF FF FF FF FF FF FF FF 01"));
    EXPECT_EQ(connect.TimeNameLookup, -1);
}

TEST(BIRecords, TextForm) {
    Qvn::ClientFps fps;
    fps.Sid = 2;
    // Scalars and strings are printed even at their defaults, while an empty list or map is left
    // out with its label.
    EXPECT_EQ(fps.ToString(),
              "&TestFlag=0&Sid=2&GameCd=0&UserId=&CreatedAt=0&SessionId=&GameQuality=&Stage=&SinceStartup=0"
              "&FpsArrDuration=0");
    fps.FpsArr = {30, 60};
    fps.SinceStartup = 1.5f;
    fps.JsonAttrs.InsertOrAssign("k", "v\"");
    // The list appears under the label FPS, between its declared neighbours, and the quote in the
    // map value is escaped as in JSON.
    EXPECT_EQ(fps.ToString(),
              "&TestFlag=0&Sid=2&GameCd=0&UserId=&CreatedAt=0&SessionId=&GameQuality=&Stage=&SinceStartup=1.5"
              "&FPS=30,60&FpsArrDuration=0&JsonAttrs={\"k\":\"v\\\"\"}");
    Qvn::UserClick click;
    click.JsonAttrs.InsertOrAssign("attribute1", "x");
    click.BusinessName = "b";
    EXPECT_NE(click.ToString().find("&ToPageId=&JsonAttrs={\"attribute1\":\"x\"}&BusinessName=b"),
              std::string::npos);
}

TEST(BIRecords, RegistryFindsKindsByShortName) {
    Qvn::Msg_Framework_bi_kinesis_pb_client::HotFix_Initlize();
    const char* names[] = {"UserClick",
                           "UserEvent",
                           "UserClientSetting",
                           "ClientApplicationLog",
                           "ClientNetworkInfo",
                           "ClientHttpRequest",
                           "ClientTCPConnect",
                           "ClientTCPDisconnect",
                           "ClientHeartbeatLatency",
                           "InGameMail",
                           "UserFte",
                           "ClientFps"};
    // A set drops duplicates, so twelve ids at the end prove that no two names share a hash. A
    // kind added to the names must also raise that count.
    std::set<uint32_t> ids;
    for (const char* name : names) {
        const uint32_t id = Qvn::BIRecordRegistry::MsgName2ID(name);
        EXPECT_EQ(id, ProtoBuf::PType::BKDRHash(name));
        ids.insert(id);
        const auto record = Qvn::BIRecordRegistry::InstantiateMsg(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->TypeName(), name);
    }
    EXPECT_EQ(ids.size(), 12u);
    EXPECT_THROW(Qvn::BIRecordRegistry::MsgName2ID("Qvn.UserClick"), std::out_of_range) << "short names only";
    Qvn::Msg_Framework_bi_kinesis_pb_client::Initlize();  // again: replaces without error
}

}  // namespace
