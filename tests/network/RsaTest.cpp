// RSA: the key exchange's OAEP with XML keys, and the PEM/DER/XML utilities, against
// the openssl command line.
#include <gtest/gtest.h>

#include "NetTestUtil.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Crypto/RsaPem.hpp"
#include "network/Helper/Base64.hpp"
#include "support/TestSupport.hpp"

using namespace NetTest;
using Qvn::Crypto::RSA;
using Qvn::Crypto::RSA_PEM;

namespace {

const std::vector<std::string> kOaep = {"-pkeyopt", "rsa_padding_mode:oaep", "-pkeyopt", "rsa_oaep_md:sha1",
                                        "-pkeyopt", "rsa_mgf1_md:sha1"};

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Trim(std::string s) {
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

std::string Openssl(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), "openssl");
    auto r = RunProgram(args, input);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class RsaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvnTest::TempDir("rsa");
        if (!HavePython() || !HaveOpenssl()) return;
        // Byte-for-byte comparisons need a key whose numbers all have their full length
        // (most keys do): openssl writes minimal integers, we keep the normalised length.
        for (int i = 0; i < 20 && !s_ok; ++i) {
            if (!MakeTestKey(s_dir->Path(), s_key)) break;
            auto pem = RSA_PEM::FromPEM(QvnTest::ReadFile(s_key.pem));
            size_t n = pem.Key_Modulus.size();
            s_ok = pem.Key_D[0] != 0 && pem.Val_DP[0] != 0 && pem.Val_DQ[0] != 0 &&
                   pem.Val_InverseQ[0] != 0 && pem.Val_P.size() == n / 2;
        }
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (!s_ok) GTEST_SKIP() << "python3 with cryptography or openssl missing";
    }
    std::filesystem::path Write(const std::string& name, const std::string& data) {
        auto p = s_dir->Path() / name;
        QvnTest::WriteFile(p, data);
        return p;
    }
    static QvnTest::TempDir* s_dir;
    static TestKey s_key;
    static bool s_ok;
};
QvnTest::TempDir* RsaTest::s_dir = nullptr;
TestKey RsaTest::s_key;
bool RsaTest::s_ok = false;

}  // namespace

TEST_F(RsaTest, OaepBothWaysWithOpensslPkeyutl) {
    auto secret = RandomBytes(16, 42);
    std::vector<uint8_t> block;
    ASSERT_TRUE(Crypto::Rsa::Encrypt(s_key.xmlPublic, secret, block));
    EXPECT_EQ(block.size(), 128u);
    auto args = std::vector<std::string>{"pkeyutl", "-decrypt", "-inkey", s_key.pem.string()};
    args.insert(args.end(), kOaep.begin(), kOaep.end());
    EXPECT_EQ(Bytes(Openssl(args, std::string(block.begin(), block.end()))), secret);

    args = {"pkeyutl", "-encrypt", "-pubin", "-inkey", s_key.pubPem.string()};
    args.insert(args.end(), kOaep.begin(), kOaep.end());
    auto theirs = Bytes(Openssl(args, std::string(secret.begin(), secret.end())));
    std::vector<uint8_t> plain;
    ASSERT_TRUE(Crypto::Rsa::Decrypt(s_key.xmlPair, theirs, plain));
    EXPECT_EQ(plain, secret);
    // n, e and d alone decrypt too.
    auto pem = RSA_PEM::FromPEM(QvnTest::ReadFile(s_key.pem));
    std::string ned = "<RSAKeyValue><Modulus>" + Helper::Base64::Encode(pem.Key_Modulus) +
                      "</Modulus><Exponent>" + Helper::Base64::Encode(pem.Key_Exponent) + "</Exponent><D>" +
                      Helper::Base64::Encode(pem.Key_D) + "</D></RSAKeyValue>";
    ASSERT_TRUE(Crypto::Rsa::Decrypt(ned, theirs, plain));
    EXPECT_EQ(plain, secret);
    // Failures are results, not exceptions.
    EXPECT_FALSE(Crypto::Rsa::Decrypt(s_key.xmlPublic, theirs, plain));
    EXPECT_TRUE(plain.empty());
    theirs[5] ^= 1;
    EXPECT_FALSE(Crypto::Rsa::Decrypt(s_key.xmlPair, theirs, plain));
    EXPECT_FALSE(Crypto::Rsa::Encrypt("<RSAKeyValue/>", secret, plain));
}

TEST_F(RsaTest, XmlKeyChecks) {
    const std::string& pair = s_key.xmlPair;
    auto without = [&](const std::string& tag) {
        std::string s = pair;
        auto a = s.find("<" + tag + ">"), b = s.find("</" + tag + ">");
        return s.erase(a, b + tag.size() + 3 - a);
    };
    struct Case {
        std::string name, xml;
        bool pub, key;
    } cases[] = {
        {"pair", pair, false, true},
        {"public", s_key.xmlPublic, true, false},
        {"no Exponent", without("Exponent"), false, false},
        {"no InverseQ", without("InverseQ"), false, false},
        {"public plus D",
         "<RSAKeyValue>" + s_key.xmlPublic.substr(13, s_key.xmlPublic.size() - 27) +
             "<D>AQ==</D></RSAKeyValue>",
         false, false},
        {"unknown child ignored",
         s_key.xmlPublic.substr(0, s_key.xmlPublic.size() - 14) + "<Note>x</Note></RSAKeyValue>", true,
         false},
        {"other root", "<Key><Modulus>AQ==</Modulus><Exponent>AQAB</Exponent></Key>", false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Crypto::Rsa::CheckIsPub(c.xml), c.pub) << c.name;
        EXPECT_EQ(Crypto::Rsa::CheckIsKey(c.xml), c.key) << c.name;
    }
    EXPECT_THROW(Crypto::Rsa::CheckIsPub("<RSAKeyValue><Modulus>"), std::runtime_error);
    EXPECT_THROW(Crypto::Rsa::CheckIsPub("<RSAKeyValue><Modulus>!!</Modulus></RSAKeyValue>"),
                 std::runtime_error);
    Crypto::RsaKey key;
    try {
        Crypto::RsaExtention::fromXmlString(key, "<Key/>");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid XML RSA key.");
    }
}

TEST_F(RsaTest, PemFormsEqualOpenssl) {
    std::string in = s_key.pem.string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool convertToPublic, pkcs8;
    } cases[] = {
        {"PKCS #1 private", {"rsa", "-in", in, "-traditional"}, false, false},
        {"PKCS #8 private", {"pkcs8", "-topk8", "-nocrypt", "-in", in}, false, true},
        {"SubjectPublicKeyInfo", {"rsa", "-in", in, "-pubout"}, true, true},
        {"PKCS #1 public", {"rsa", "-in", in, "-RSAPublicKey_out"}, true, false},
    };
    auto ours = RSA_PEM::FromPEM(QvnTest::ReadFile(s_key.pem));
    for (auto& c : cases) {
        std::string theirs = Trim(Openssl(c.args));
        std::string mine =
            c.pkcs8 ? ours.ToPEM_PKCS8(c.convertToPublic) : ours.ToPEM_PKCS1(c.convertToPublic);
        EXPECT_EQ(mine, theirs) << c.name;
        // Reading openssl's text gives the same numbers back.
        auto back = RSA_PEM::FromPEM(theirs);
        EXPECT_EQ(back.ToXML(false), c.convertToPublic ? ours.ToXML(true) : ours.ToXML(false)) << c.name;
        EXPECT_EQ(back.HasPrivate(), !c.convertToPublic) << c.name;
        // And openssl reads ours: its DER equals the text's.
        std::vector<std::string> args = {c.convertToPublic ? "rsa" : "pkey", "-in",
                                         Write("ours.pem", mine).string(), "-outform", "DER"};
        if (c.convertToPublic) args.push_back(c.pkcs8 ? "-pubin" : "-RSAPublicKey_in");
        EXPECT_FALSE(Openssl(args).empty()) << c.name;
    }
    // Lines of 64 characters, no empty line, no final line feed.
    std::string text = ours.ToPEM_PKCS1(false);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find('\n', 0), std::string("-----BEGIN RSA PRIVATE KEY-----").size());
}

TEST_F(RsaTest, XmlFormsAndTheKeyRebuiltFromNED) {
    auto ours = RSA_PEM::FromPEM(QvnTest::ReadFile(s_key.pem));
    EXPECT_EQ(ours.ToXML(false), s_key.xmlPair);  // the python peer's XML of the same key
    EXPECT_EQ(ours.ToXML(true), s_key.xmlPublic);
    EXPECT_EQ(RSA_PEM::FromXML(s_key.xmlPair).ToPEM_PKCS1(false), ours.ToPEM_PKCS1(false));

    std::string ned = "<RSAKeyValue><Modulus>" + Helper::Base64::Encode(ours.Key_Modulus) +
                      "</Modulus><Exponent>" + Helper::Base64::Encode(ours.Key_Exponent) + "</Exponent><D>" +
                      Helper::Base64::Encode(ours.Key_D) + "</D></RSAKeyValue>";
    auto rebuilt = RSA_PEM::FromXML(ned);
    // P is the smaller prime; openssl may list them either way round.
    bool swapped = ours.Val_P > ours.Val_Q;
    EXPECT_EQ(rebuilt.Val_P, swapped ? ours.Val_Q : ours.Val_P);
    EXPECT_EQ(rebuilt.Val_Q, swapped ? ours.Val_P : ours.Val_Q);
    EXPECT_EQ(rebuilt.Val_DP, swapped ? ours.Val_DQ : ours.Val_DP);
    if (!swapped) {
        EXPECT_EQ(rebuilt.Val_InverseQ, ours.Val_InverseQ);
    }
    // The rebuilt key works with openssl.
    RSA rsa(rebuilt);
    auto enc = rsa.Encode(Bytes("rebuilt"));
    EXPECT_EQ(
        Openssl({"pkeyutl", "-decrypt", "-inkey", s_key.pem.string(), "-pkeyopt", "rsa_padding_mode:pkcs1"},
                std::string(enc.begin(), enc.end())),
        "rebuilt");

    struct Bad {
        std::string text, error;
    } bad[] = {
        {"<Key>...</Key>", "XML内容不符合要求"},
        {"<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>", "XML公钥丢失"},
    };
    for (auto& b : bad) {
        try {
            RSA_PEM::FromXML(b.text);
            ADD_FAILURE() << b.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), b.error);
        }
    }
}

TEST_F(RsaTest, PemReaderErrors) {
    auto armour = [](const std::string& label, const std::vector<uint8_t>& der) {
        return "-----BEGIN " + label + "-----\n" + Helper::Base64::Encode(der) + "\n-----END " + label +
               "-----";
    };
    struct Case {
        std::string text, error;
    } cases[] = {
        {"-----BEGIN RSA PRIVATE KEY-----\n@@@@\n-----END RSA PRIVATE KEY-----", "PEM内容无效"},
        {armour("CERTIFICATE", {0x30, 0x00}), "pem需要BEGIN END标头"},
        {armour("RSA PRIVATE KEY", {0x30, 0x03, 0x02, 0x01, 0x01}), "PEM未知版本"},
        {armour("PRIVATE KEY", Cat({0x30, 0x20, 0x02, 0x01, 0x00},
                                   Cat(RSA_PEM::_SeqOID, {0x04, 0x05, 0x30, 0x03, 0x02, 0x01, 0x05}))),
         "PEM版本无效"},
        {armour("RSA PUBLIC KEY", {0x30, 0x83, 0x01, 0x00, 0x00}), "PEM未能提取到数据"},
        {armour("RSA PUBLIC KEY", {0x30, 0x05, 0x02, 0x7F, 0x01}),
         "PEM未能提取到数据"},  // integer longer than the data
        {armour("PUBLIC KEY", {}), "PEM未能提取到数据"},
    };
    for (auto& c : cases) {
        try {
            RSA_PEM::FromPEM(c.text);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.error) << c.text;
        }
    }
}

TEST_F(RsaTest, Pkcs1BlocksAndSignaturesWithOpenssl) {
    RSA rsa(std::string_view(QvnTest::ReadFile(s_key.pem)), true);
    EXPECT_EQ(rsa.KeySize(), 1024);
    EXPECT_TRUE(rsa.HasPrivate());
    auto data = RandomBytes(200, 9);
    auto enc = rsa.Encode(data);
    ASSERT_EQ(enc.size(), 256u);  // pieces of 117 and 83 bytes
    EXPECT_EQ(rsa.DecodeOrNull(enc), data);
    std::string theirs;
    for (size_t i = 0; i < 2; ++i)
        theirs += Openssl(
            {"pkeyutl", "-decrypt", "-inkey", s_key.pem.string(), "-pkeyopt", "rsa_padding_mode:pkcs1"},
            std::string(enc.begin() + 128 * i, enc.begin() + 128 * (i + 1)));
    EXPECT_EQ(Bytes(theirs), data);
    EXPECT_EQ(rsa.DecodeOrNull(std::string_view("not base64 !")), std::nullopt);
    EXPECT_EQ(rsa.DecodeOrNull(std::string_view(rsa.Encode(std::string_view("文本 text")))), "文本 text");

    auto sig = rsa.Sign("SHA256", std::string_view("signed text"));
    auto rawSig = Helper::Base64::Decode(sig).value();
    auto sigFile = Write("sig.bin", std::string(rawSig.begin(), rawSig.end()));
    auto msgFile = Write("msg.txt", "signed text");
    EXPECT_NE(Openssl({"dgst", "-sha256", "-verify", s_key.pubPem.string(), "-signature", sigFile.string(),
                       msgFile.string()})
                  .find("Verified OK"),
              std::string::npos);
    RSA pub(std::string_view(s_key.xmlPublic));
    EXPECT_FALSE(pub.HasPrivate());
    EXPECT_TRUE(pub.Verify("SHA256", sig, "signed text"));
    EXPECT_FALSE(pub.Verify("SHA256", sig, "other text"));
    EXPECT_FALSE(pub.Verify("SHA256", "%%%", "signed text"));
    EXPECT_THROW(pub.Sign("SHA256", std::string_view("x")), std::runtime_error);
    EXPECT_EQ(pub.ToXML(false), s_key.xmlPublic);
}

// Long key texts once overflowed the stack of the converter's regular expressions: now they
// are refused as malformed, and texts at the cap are scanned in linear time.
TEST(RsaPemLimits, LongKeyTextsAreRefusedWithoutCrashing) {
    const std::string fill(RSA_PEM::kMaxKeyText, 'A');
    const std::string huge(1u << 20, '-');
    const std::pair<std::string, std::string> pemCases[] = {
        {"-----BEGIN PUBLIC KEY-----\n" + fill + "\n-----END PUBLIC KEY-----", "PEM内容无效"},
        {huge + "BEGIN PUBLIC KEY" + huge, "PEM内容无效"},
        {std::string(RSA_PEM::kMaxKeyText - 40, '-') + "BEGIN PUBLIC KEY", "PEM内容无效"},
    };
    for (const auto& [text, error] : pemCases) {
        try {
            RSA_PEM::FromPEM(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), error);
        }
    }
    const std::string xmlCases[] = {
        "<RSAKeyValue><Modulus>" + fill + "</Modulus></RSAKeyValue>",
        "<RSAKeyValue><Modulus>" + std::string(1u << 20, 'A') + "</Modulus></RSAKeyValue>",
        "<RSAKeyValue>" + std::string(RSA_PEM::kMaxKeyText - 30, ' ') + "</RSAKeyValue>",
        "<RSAKeyValue><" + std::string(RSA_PEM::kMaxKeyText - 30, '<') + "</RSAKeyValue>",
    };
    for (const auto& text : xmlCases) {
        try {
            RSA_PEM::FromXML(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(std::string(e.what()) == "XML内容不符合要求" ||
                        std::string(e.what()) == "XML公钥丢失")
                << e.what();
        }
    }
}

TEST(RsaPemLimits, ArmourAndWhiteSpaceAroundTheKeyAreIgnored) {
    // An 8-byte "key": SEQUENCE { INTEGER 0x05, INTEGER 0x03 } in PKCS #1 public form.
    const std::string b64 =
        Helper::Base64::Encode(std::vector<uint8_t>{0x30, 0x06, 0x02, 0x01, 0x05, 0x02, 0x01, 0x03});
    const std::string forms[] = {
        "-----BEGIN RSA PUBLIC KEY-----\n" + b64 + "\n-----END RSA PUBLIC KEY-----",
        "\r\n  -----BEGIN RSA PUBLIC KEY-----\r\n" + b64.substr(0, 3) + " \t" + b64.substr(3) +
            "\r\n-----END RSA PUBLIC KEY-----\r\n",
    };
    for (const auto& pem : forms) {
        auto key = RSA_PEM::FromPEM(pem);
        EXPECT_EQ(key.Key_Modulus, (std::vector<uint8_t>{0x05}));
        EXPECT_EQ(key.Key_Exponent, (std::vector<uint8_t>{0x03}));
    }
    auto xml = RSA_PEM::FromXML(
        " <RSAKeyValue>\n <Modulus> BQ== </Modulus>\n<Exponent>Aw==</Exponent></RSAKeyValue> ");
    EXPECT_EQ(xml.Key_Modulus, (std::vector<uint8_t>{0x05}));
    EXPECT_EQ(xml.Key_Exponent, (std::vector<uint8_t>{0x03}));
}
