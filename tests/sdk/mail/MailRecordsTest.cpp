#include <gtest/gtest.h>

#include "sdk/services/mail/MailData.hpp"

using Zel::MailData;
using Zel::MailJson;

TEST(MailRecords, ReadsBriefJsonWithNumbersOrNumericText) {
    struct Case {
        const char* json;
        int64_t mailId;
        int32_t flags;
        double createTime;
        const char* subject;
    };
    const Case cases[] = {
        {R"({"brief":"b","base":{"nmid":123,"flags":5,"create_time":1.5,"head":{"subject":"s"}}})", 123, 5,
         1.5, "s"},
        {R"({"brief":"b","base":{"nmid":"123","flags":"x","create_time":"17e2","head":{"subject":null}}})",
         123, 0, 1700, ""},
        {R"({"brief":"b"})", 0, 0, 0, ""},
        {R"({"brief":"b","base":[1],"mail_content_id":"99999999999"})", 0, 0, 0, ""},
        {R"({"base":{"nmid":"12x","head":"nohead"}})", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        MailData mail(MailJson::parse(c.json));
        ASSERT_TRUE(mail.Base) << c.json;
        EXPECT_EQ(mail.MailId(), c.mailId) << c.json;
        EXPECT_EQ(mail.Base->Flags, c.flags) << c.json;
        EXPECT_DOUBLE_EQ(mail.Base->CreateTime, c.createTime) << c.json;
        EXPECT_EQ(mail.Base->Head.Subject, c.subject) << c.json;
        EXPECT_EQ(mail.Base->Head.From, "") << c.json;
    }
    MailData full(MailJson::parse(
        R"({"brief":"hi","has_attachment":1,"mail_content_id":"99999999999","body":"B",
            "base":{"nmid":7,"type":3,"box_id":-2,"group_id":"g","relation_id":8,
                    "head":{"from":"f","to":"t","subject":"s"}}})"));
    EXPECT_EQ(full.Brief, "hi");
    EXPECT_EQ(full.HasAttachment, 1);
    EXPECT_EQ(full.MailContentId, 99999999999);
    EXPECT_EQ(full.Body, "B");
    EXPECT_EQ(full.BoxId(), -2);
    EXPECT_EQ(full.Base->Type, 3);
    EXPECT_EQ(full.Base->GroupId, "g");
    EXPECT_EQ(full.Base->RelationId, 8);
    EXPECT_EQ(full.Base->Head.To, "t");
}

TEST(MailRecords, FlagSettersKeepOnlyTheFourBits) {
    MailData::MailBase base;
    base.Flags = 17;
    base.SetIsStar(true);
    EXPECT_EQ(base.Flags, 3);
    base.SetIsRead(false);
    EXPECT_EQ(base.Flags, 2);

    struct Case {
        int32_t before, flag, after;
    };
    for (const Case& c : {Case{17, 0, 17}, Case{0, 9, 9}, Case{16, 16, 16}, Case{3, 4, 7}, Case{31, 1, 15}}) {
        base.Flags = c.before;
        base.SetFlag(c.flag);
        EXPECT_EQ(base.Flags, c.after) << c.before << " + " << c.flag;
    }
    EXPECT_TRUE(MailData::IsGetAttachment(8));
    EXPECT_FALSE(MailData::IsShared(3));

    base.CreateTime = -2.9;
    EXPECT_EQ(base.GetCreateTimeLong(), -2);
    base.CreateTime = 1e300;
    EXPECT_EQ(base.GetCreateTimeLong(), INT64_MIN);
}

TEST(MailRecords, GroupListAndStatusItems) {
    EXPECT_EQ(Zel::MailGroupList(MailJson::parse(R"({"mail_group_list":["a",null,3]})")).List,
              (std::vector<std::string>{"a", "", "3"}));
    EXPECT_TRUE(Zel::MailGroupList(MailJson::parse(R"({"mail_group_list":"a"})")).List.empty());
    EXPECT_TRUE(Zel::MailGroupList(MailJson::parse("[1]")).List.empty());

    auto item = Zel::ReadMailStatus(MailJson::parse(R"({"nmid":"42","flags":"bad"})"));
    EXPECT_EQ(item.nmid, 42);
    EXPECT_EQ(item.flags, 0);
    auto notObject = Zel::ReadMailStatus(MailJson::parse("5"));
    EXPECT_EQ(notObject.nmid, -1);
    EXPECT_EQ(notObject.flags, 0);
}

TEST(MailRecords, SendPayloadHasTheServerKeyOrder) {
    Zel::MailStruct mail;
    Zel::MailUserInfo a;
    a.userID = 1;
    a.userType = 2;
    a.gameID = "g";
    a.serverID = "never-sent";
    a.toUserName = "A";
    Zel::MailUserInfo b = a;
    b.userID = 3;
    b.toUserName = std::nullopt;
    mail.receivrInfoList = std::vector{a, b};
    mail.mailInfo.Base.Header.From = "me";
    mail.mailInfo.Base.Mid = 9;
    mail.mailInfo.Base.GroupID = "";
    mail.mailInfo.Title = "T";
    mail.mailInfo.Expire = 60;
    mail.senderInfo.userID = 5;
    EXPECT_EQ(
        mail.ToJsonText(),
        R"({"receivers":[{"id":1,"type":2,"gameid":"g","to":"A","biuserid":null,"notify_address":null},)"
        R"({"id":3,"type":2,"gameid":"g","to":null,"biuserid":null,"notify_address":null}],)"
        R"("mail":{"base":{"head":{"from":"me","to":null,"subject":null},"mid":9,"flags":0,"type":0,)"
        R"("box_id":0,"group_id":"","relation_id":0,"create_time":0},"brief":"T","body":null,"attr":null,)"
        R"("extdata":null,"expire":60,"nlp_message":null},)"
        R"("sender":{"id":5,"type":0,"gameid":null,"to":null,"biuserid":null,"notify_address":null}})");
    mail.receivrInfoList.reset();
    EXPECT_EQ(mail.ToJson()["receivers"], MailJson::array());
}
