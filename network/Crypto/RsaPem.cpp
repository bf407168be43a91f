/*
 * Moves RSA keys between PEM text, XML text, plain big-endian numbers and OpenSSL key objects, and
 * encrypts, decrypts, signs and verifies with the result. RSA_PEM holds the numbers: its readers
 * parse text into them, its writers print them, and GetRSA hands them to RsaKey::FromNumbers. RSA
 * keeps one such key object and goes back through RSA_PEM when it has to print the key as XML.
 * Number fields carry no DER sign byte; PutInt adds it on writing and DerReader::Int drops it on
 * reading. Parsing and key building report trouble by exception, while DecodeOrNull and Verify
 * turn exceptions into an empty result or false.
 */
#include "network/Crypto/RsaPem.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "network/Helper/Base64.hpp"

namespace Qvn::Crypto {

using ::Crypto::RsaKey;

const Bytes RSA_PEM::_SeqOID = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
const Bytes RSA_PEM::_Ver = {0x02, 0x01, 0x00};

namespace {

// Wipes the number before freeing it, since these hold private exponents and prime factors.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

Bn ToBn(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }
// Gives the shortest big-endian form: leading zero bytes are lost and zero becomes an empty
// vector. Callers that need a fixed width pass the result through BigL.
Bytes FromBn(const BIGNUM* b) {
    Bytes out(static_cast<size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    return out;
}

// A number that the key object does not have comes back empty, not as an error.
Bytes ExportParam(EVP_PKEY* pkey, const char* name) {
    // Starting from null makes OpenSSL allocate the number, so it belongs to this function and
    // hold frees it.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1 || !bn) return {};
    Bn hold(bn);
    return FromBn(bn);
}

// k = e*d - 1 = 2^t * r; a random-ish g with a non-trivial square root of 1 gives a factor.
Bn FindFactor(const BIGNUM* e, const BIGNUM* d, const BIGNUM* n) {
    // Example with n = 15, e = 3, d = 3: k = 8, so t = 3 and r = 1. For g = 2, x starts at 2,
    // whose square is 4; the square of 4 is 16 = 1 mod 15, so x = 4 is the root sought and gcd(4 -
    // 1, 15) = 3 is the factor.
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn k(BN_new()), r(BN_new()), x(BN_new()), y(BN_new()), g(BN_new()), nm1(BN_dup(n)), tmp(BN_new());
    BN_mul(k.get(), e, d, ctx.get());
    BN_sub_word(k.get(), 1);
    // Counts the trailing zero bits of k. The zero test is needed because a zero k has no set bit
    // and the loop would never end.
    int t = 0;
    while (!BN_is_zero(k.get()) && !BN_is_bit_set(k.get(), t)) ++t;
    BN_rshift(r.get(), k.get(), t);
    BN_sub_word(nm1.get(), 1);
    // Numbers that do not belong together may never yield a factor, so the search is bounded by
    // time. The clock is read only at every tenth g, which means a single pass can run a little
    // beyond the limit.
    auto start = std::chrono::steady_clock::now();
    for (unsigned long gv = 2;; ++gv) {
        if (gv % 10 == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
            throw std::runtime_error("推算RSA.P超时");
        BN_set_word(g.get(), gv);
        BN_mod_exp(x.get(), g.get(), r.get(), n, ctx.get());
        for (int i = 0; i < t; ++i) {
            // From 1 or n - 1 further squaring gives only 1, reached through a trivial root, so
            // this g is useless and the next one is tried.
            if (BN_is_one(x.get()) || BN_cmp(x.get(), nm1.get()) == 0) break;
            BN_mod_sqr(y.get(), x.get(), n, ctx.get());
            if (BN_is_one(y.get())) {
                // Here x * x = 1 mod n while x is neither 1 nor n - 1. So n divides (x - 1)(x + 1)
                // but neither term alone, and gcd(x - 1, n) is a proper factor.
                BN_copy(tmp.get(), x.get());
                BN_sub_word(tmp.get(), 1);
                Bn f(BN_new());
                BN_gcd(f.get(), tmp.get(), n, ctx.get());
                return f;
            }
            BN_copy(x.get(), y.get());
        }
    }
}

// DER writing: each element is built from its finished contents.
void PutLen(Bytes& out, size_t len) {
    // Short form below 128, otherwise a byte telling how many length bytes follow: 100 is written
    // as 64, 200 as 81 C8 and 300 as 82 01 2C (hex).
    if (len < 128) {
        out.push_back(static_cast<uint8_t>(len));
    } else if (len < 256) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(len));
    } else {
        if (len > 0xFFFF) throw std::length_error("DER length beyond 65535");
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(len >> 8));
        out.push_back(static_cast<uint8_t>(len));
    }
}
// The length goes before the contents, so nested elements have to be built from the inside out.
Bytes Tagged(uint8_t tag, const Bytes& contents) {
    Bytes out{tag};
    PutLen(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}
void PutInt(Bytes& out, const Bytes& num) {
    // DER integers are signed, so a number with its top bit set would read as negative. A zero
    // byte goes in front and counts in the length: 80 becomes 02 02 00 80 (hex).
    bool pad = !num.empty() && (num[0] & 0x80);
    out.push_back(0x02);
    PutLen(out, num.size() + (pad ? 1 : 0));
    if (pad) out.push_back(0x00);
    out.insert(out.end(), num.begin(), num.end());
}
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// DER reading with every read bounds-checked.
struct DerReader {
    // Only a reference, so the decoded bytes must outlive the reader. pos never passes d.size(),
    // which keeps the subtraction in Int from wrapping.
    const Bytes& d;
    size_t pos = 0;
    [[noreturn]] static void Fail() { throw std::runtime_error("PEM未能提取到数据"); }
    uint8_t Byte() {
        if (pos >= d.size()) Fail();
        return d[pos++];
    }
    // Reads a tag and a length and leaves pos at the first content byte. The length is not
    // compared with what remains; Int does that for itself, and the other reads check byte by
    // byte.
    size_t Len(uint8_t tag) {
        if (Byte() != tag) Fail();
        uint8_t b = Byte();
        if (b < 0x80) return b;
        if (b == 0x81) return Byte();
        // Two length bytes are the most accepted, the same limit as in PutLen. Longer forms and
        // the indefinite form (0x80) fail.
        if (b == 0x82) {
            size_t hi = Byte();
            return (hi << 8) | Byte();
        }
        Fail();
    }
    Bytes Int() {
        size_t len = Len(0x02);
        // Drops one leading zero, normally the sign byte, so that a 2048-bit modulus stored in 257
        // bytes comes back as 256. The size of the modulus then serves as the key width for BigL.
        if (len > 0 && pos < d.size() && d[pos] == 0x00) {
            ++pos;
            --len;
        }
        if (len > d.size() - pos) Fail();
        Bytes v(d.begin() + static_cast<std::ptrdiff_t>(pos),
                d.begin() + static_cast<std::ptrdiff_t>(pos + len));
        pos += len;
        return v;
    }
    // On a mismatch pos may already have moved over the bytes that agreed, so a caller that goes
    // on to try another layout must restore it.
    bool Match(const Bytes& c) {
        for (uint8_t b : c) {
            if (pos >= d.size() || d[pos] != b) return false;
            ++pos;
        }
        return true;
    }
};

}  // namespace

Bytes RSA_PEM::BigL(const Bytes& bytes, size_t keyLen) {
    // About one number in 256 has a zero top byte, which the shortest form drops. With keyLen 128,
    // 127 bytes become 128; any other size is returned as it is. Testing keyLen first keeps keyLen
    // - 1 from wrapping at zero.
    if (keyLen > 0 && bytes.size() == keyLen - 1) {
        Bytes out{0};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }
    return bytes;
}

RSA_PEM::RSA_PEM(const RsaKey& rsa, bool convertToPublic) {
    EVP_PKEY* k = rsa.Get();
    if (!k) throw std::runtime_error("empty RSA key");
    Key_Modulus = ExportParam(k, OSSL_PKEY_PARAM_RSA_N);
    Key_Exponent = ExportParam(k, OSSL_PKEY_PARAM_RSA_E);
    // For a public result the private numbers are not even exported, and the empty Key_D then
    // marks the object as public.
    if (convertToPublic || !rsa.HasPrivate()) return;
    // The private exponent is as wide as the modulus and the five CRT numbers half as wide: 256
    // and 128 bytes for a 2048-bit key.
    size_t n = Key_Modulus.size();
    Key_D = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_D), n);
    Val_P = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_FACTOR1), n / 2);
    Val_Q = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_FACTOR2), n / 2);
    Val_DP = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_EXPONENT1), n / 2);
    Val_DQ = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_EXPONENT2), n / 2);
    Val_InverseQ = BigL(ExportParam(k, OSSL_PKEY_PARAM_RSA_COEFFICIENT1), n / 2);
}

RSA_PEM::RSA_PEM(const Bytes& modulus, const Bytes& exponent, const Bytes& d, const Bytes& p, const Bytes& q,
                 const Bytes& dp, const Bytes& dq, const Bytes& inverseQ)
    : Key_Modulus(modulus), Key_Exponent(exponent) {
    size_t n = modulus.size();
    Key_D = BigL(d, n);
    Val_P = BigL(p, n / 2);
    Val_Q = BigL(q, n / 2);
    Val_DP = BigL(dp, n / 2);
    Val_DQ = BigL(dq, n / 2);
    Val_InverseQ = BigL(inverseQ, n / 2);
}

RSA_PEM::RSA_PEM(const Bytes& modulus, const Bytes& exponent, const Bytes& dOrNull)
    : Key_Modulus(modulus), Key_Exponent(exponent) {
    if (dOrNull.empty()) return;
    size_t n = modulus.size();
    Key_D = BigL(dOrNull, n);
    Bn N = ToBn(modulus), E = ToBn(exponent), D = ToBn(dOrNull);
    // The factor found may be either prime; the division below gives the other one.
    Bn f = FindFactor(E.get(), D.get(), N.get());
    std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    Bn other(BN_new()), rem(BN_new());
    BN_div(other.get(), rem.get(), N.get(), f.get(), ctx.get());
    // The smaller prime becomes P, so the same key gives the same P and Q whichever factor was
    // found. P and Q only point into f and other, which own the numbers.
    const BIGNUM* P = BN_cmp(f.get(), other.get()) < 0 ? f.get() : other.get();
    const BIGNUM* Q = P == f.get() ? other.get() : f.get();
    // For n = 15 and d = 3 this gives P = 3, Q = 5, DP = 3 mod 2 = 1, DQ = 3 mod 4 = 3 and
    // InverseQ = 5^1 mod 3 = 2; indeed 2 * 5 = 10 = 1 mod 3. The power works as an inverse because
    // P is prime (Fermat).
    Bn pm1(BN_dup(P)), qm1(BN_dup(Q)), dp(BN_new()), dq(BN_new()), iq(BN_new()), pm2(BN_dup(P));
    BN_sub_word(pm1.get(), 1);
    BN_sub_word(qm1.get(), 1);
    BN_sub_word(pm2.get(), 2);
    BN_mod(dp.get(), D.get(), pm1.get(), ctx.get());
    BN_mod(dq.get(), D.get(), qm1.get(), ctx.get());
    BN_mod_exp(iq.get(), Q, pm2.get(), P, ctx.get());  // Q^(P-2) mod P
    Val_P = BigL(FromBn(P), n / 2);
    Val_Q = BigL(FromBn(Q), n / 2);
    Val_DP = BigL(FromBn(dp.get()), n / 2);
    Val_DQ = BigL(FromBn(dq.get()), n / 2);
    Val_InverseQ = BigL(FromBn(iq.get()), n / 2);
}

RsaKey RSA_PEM::GetRSA() const {
    if (Key_D.empty()) return RsaKey::FromNumbers(Key_Modulus, Key_Exponent);
    return RsaKey::FromNumbers(Key_Modulus, Key_Exponent, Key_D, Val_P, Val_Q, Val_DP, Val_DQ, Val_InverseQ);
}

std::string RSA_PEM::ToPEM(bool convertToPublic, bool privateUsePKCS8, bool publicUsePKCS8) const {
    Bytes der;
    std::string label;
    // An object without D is written as a public key whatever convertToPublic says.
    if (Key_D.empty() || convertToPublic) {
        Bytes key;
        PutInt(key, Key_Modulus);
        PutInt(key, Key_Exponent);
        if (publicUsePKCS8) {
            // A BIT STRING starts with the count of unused bits in its last byte, here zero.
            // FromPEM skips the same byte.
            Bytes bits{0x00};
            Append(bits, Tagged(0x30, key));
            Bytes outer = _SeqOID;
            Append(outer, Tagged(0x03, bits));
            der = Tagged(0x30, outer);
            label = "PUBLIC KEY";
        } else {
            der = Tagged(0x30, key);
            label = "RSA PUBLIC KEY";
        }
    } else {
        // The key structure has its own version number. The PKCS #8 wrapper below starts with
        // another, so _Ver appears twice in that form.
        Bytes key = _Ver;
        // The order is fixed by the format, as the elements carry no names, and FromPEM reads them
        // back in the same order.
        for (const Bytes* v :
             {&Key_Modulus, &Key_Exponent, &Key_D, &Val_P, &Val_Q, &Val_DP, &Val_DQ, &Val_InverseQ})
            PutInt(key, *v);
        if (privateUsePKCS8) {
            Bytes outer = _Ver;
            Append(outer, _SeqOID);
            Append(outer, Tagged(0x04, Tagged(0x30, key)));
            der = Tagged(0x30, outer);
            label = "PRIVATE KEY";
        } else {
            der = Tagged(0x30, key);
            label = "RSA PRIVATE KEY";
        }
    }
    std::string b64 = Helper::Base64::Encode(der);
    std::string text = "-----BEGIN " + label + "-----\n";
    // Lines hold 64 characters. The break goes before each line but the first, because the header
    // already ends with one; nothing follows the closing armour line.
    for (size_t i = 0; i < b64.size(); i += 64) {
        if (i) text += '\n';
        text += b64.substr(i, 64);
    }
    text += "\n-----END " + label + "-----";
    return text;
}

namespace {

// Linear scanners for the key texts (a backtracking regex overflowed the stack on long input).

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

size_t DashesFrom(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size() && s[j] == '-') ++j;
    return j;
}

// The base64 of a PEM text: armour lines ("-----BEGIN ...-----": two or more dashes, some
// text on the same line, two or more dashes) and white space removed.
std::string PemBody(std::string_view pem) {
    std::string body;
    body.reserve(pem.size());
    size_t i = 0;
    while (i < pem.size()) {
        if (IsSpace(pem[i])) {
            ++i;
            continue;
        }
        // For "-----BEGIN X-----" run is 5, k stops at 12 where the second dash run starts, and i
        // moves on to 17, the end of the line.
        if (pem.compare(i, 2, "--") == 0) {
            const size_t run = DashesFrom(pem, i);
            size_t k = run + 1;  // at least one character between the dash runs
            while (k + 1 < pem.size() && !IsLineEnd(pem[k - 1]) && pem.compare(k, 2, "--") != 0) ++k;
            // Repeats the loop's conditions to tell a closing dash run from a stop at a line end
            // or at the end of the text. The size test comes first so that pem[k - 1] is never
            // read out of range.
            if (k + 1 < pem.size() && !IsLineEnd(pem[k - 1]) && pem.compare(k, 2, "--") == 0) {
                i = DashesFrom(pem, k);
                continue;
            }
            if (run - i >= 5) {  // a dash run alone is two runs with dashes between them
                i = run;
                continue;
            }
        }
        // A dash that belongs to no armour line stays in the body and is left to the Base64
        // decoder.
        body += pem[i++];
    }
    return body;
}

bool IsKeyValueChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '<' || c == '>' || c == '/' ||
           c == '+' || c == '=' || IsSpace(c);
}

// What lies between <RSAKeyValue> and its last closing tag, when all of it is tags, base64
// and white space.
std::optional<std::string_view> KeyValueContent(std::string_view xml) {
    constexpr std::string_view kOpen = "<RSAKeyValue>", kClose = "</RSAKeyValue>";
    size_t open = xml.find(kOpen);
    while (open != std::string_view::npos) {
        const size_t start = open + kOpen.size();
        size_t end = start;
        while (end < xml.size() && IsKeyValueChar(xml[end])) ++end;
        // The closing tag is made of allowed characters: the last one inside the run.
        if (end - start >= kClose.size() + 1) {
            // Searching backwards from here finds the last closing tag that lies wholly inside the
            // run of allowed characters. The test after it also refuses an element with nothing
            // between the tags.
            const size_t close = xml.rfind(kClose, end - kClose.size());
            if (close != std::string_view::npos && close > start) return xml.substr(start, close - start);
        }
        // A later opening tag inside the same run ends at the same place: skip past it.
        open = xml.find(kOpen, end);
    }
    return std::nullopt;
}

// Each "<name>value</" of the content, the value without surrounding white space.
std::vector<std::pair<std::string_view, std::string_view>> KeyValueElements(std::string_view inner) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    constexpr size_t npos = std::string_view::npos;
    // Both positions are kept while i is still before gt, so a long row of '<' does not search the
    // rest of the text again each time.
    size_t gt = npos, lt = npos;  // the '>' after the current '<', the '<' after that
    size_t i = inner.find('<');
    while (i != npos) {
        if (gt == npos || gt <= i) {
            gt = inner.find('>', i + 1);
            if (gt == npos) break;
            lt = inner.find('<', gt + 1);
        }
        if (lt == npos) break;
        std::string_view name = inner.substr(i + 1, gt - i - 1);
        // In "<P>AQ==</P>" i = 0, gt = 2 and lt = 7, giving the name P and the value AQ==. The
        // name in the closing tag is not compared with the opening one.
        if (!name.empty() && lt > gt + 1 && inner.compare(lt, 2, "</") == 0) {
            size_t vb = gt + 1, ve = lt;
            while (vb < ve && IsSpace(inner[vb])) ++vb;
            while (ve > vb && IsSpace(inner[ve - 1])) --ve;
            // A value of nothing but white space yields its first character, not an empty view.
            out.emplace_back(name, vb < ve ? inner.substr(vb, ve - vb) : inner.substr(gt + 1, 1));
            i = inner.find('<', lt + 2);
        } else {
            i = inner.find('<', i + 1);
        }
    }
    return out;
}

}  // namespace

RSA_PEM RSA_PEM::FromPEM(std::string_view pem) {
    if (pem.size() > kMaxKeyText) throw std::runtime_error("PEM内容无效");
    // The body is decoded before the label is looked at, so text that is not Base64 reports
    // invalid contents even when its armour is absent too.
    auto der = Helper::Base64::Decode(PemBody(pem));
    if (!der) throw std::runtime_error("PEM内容无效");
    DerReader r{*der};
    RSA_PEM out;
    // This also matches "RSA PUBLIC KEY". The label only separates public from private; which of
    // the two layouts is present is found from the bytes.
    if (pem.find("PUBLIC KEY") != std::string_view::npos) {
        r.Len(0x30);
        size_t after = r.pos;
        // With the algorithm identifier present, the key sits inside a BIT STRING; without it, the
        // two integers follow directly and the reader goes back to where they start.
        if (r.Match(_SeqOID)) {
            r.Len(0x03);
            r.Byte();
            r.Len(0x30);
        } else {
            r.pos = after;
        }
        out.Key_Modulus = r.Int();
        out.Key_Exponent = r.Int();
        return out;
    }
    if (pem.find("PRIVATE KEY") != std::string_view::npos) {
        r.Len(0x30);
        // Both private layouts begin with version 0, so it is checked before they are told apart.
        // The wrapped form has a second version inside its OCTET STRING.
        if (!r.Match(_Ver)) throw std::runtime_error("PEM未知版本");
        size_t after = r.pos;
        if (r.Match(_SeqOID)) {
            r.Len(0x04);
            r.Len(0x30);
            if (!r.Match(_Ver)) throw std::runtime_error("PEM版本无效");
        } else {
            r.pos = after;
        }
        out.Key_Modulus = r.Int();
        out.Key_Exponent = r.Int();
        // Int has removed the sign byte, so this is the true key width that the private numbers
        // are padded to.
        size_t n = out.Key_Modulus.size();
        out.Key_D = BigL(r.Int(), n);
        for (Bytes* v : {&out.Val_P, &out.Val_Q, &out.Val_DP, &out.Val_DQ, &out.Val_InverseQ})
            *v = BigL(r.Int(), n / 2);
        return out;
    }
    throw std::runtime_error("pem需要BEGIN END标头");
}

std::string RSA_PEM::ToXML(bool convertToPublic) const {
    auto el = [](const char* name, const Bytes& v) {
        return std::string("<") + name + ">" + Helper::Base64::Encode(v) + "</" + name + ">";
    };
    std::string s = "<RSAKeyValue>" + el("Modulus", Key_Modulus) + el("Exponent", Key_Exponent);
    if (!Key_D.empty() && !convertToPublic)
        s += el("P", Val_P) + el("Q", Val_Q) + el("DP", Val_DP) + el("DQ", Val_DQ) +
             el("InverseQ", Val_InverseQ) + el("D", Key_D);
    return s + "</RSAKeyValue>";
}

RSA_PEM RSA_PEM::FromXML(std::string_view xml) {
    if (xml.size() > kMaxKeyText) throw std::runtime_error("XML内容不符合要求");
    auto inner = KeyValueContent(xml);
    if (!inner) throw std::runtime_error("XML内容不符合要求");
    Bytes n, e, d, p, q, dp, dq, iq;
    bool hasN = false, hasE = false, hasD = false;
    // Counts elements, not distinct names: P given twice with Q absent also reaches 5 when the
    // other three are there. That is why the five values are tested for emptiness as well.
    int crt = 0;
    for (const auto& [name, text] : KeyValueElements(*inner)) {
        // Runs before the name is known, so an element with an unknown name is ignored only if its
        // value decodes. When a name is repeated, the last value stays.
        auto value = Helper::Base64::Decode(std::string(text));
        if (!value) throw std::runtime_error("XML内容不符合要求");
        if (name == "Modulus")
            n = *value, hasN = true;
        else if (name == "Exponent")
            e = *value, hasE = true;
        else if (name == "D")
            d = *value, hasD = true;
        else if (name == "P")
            p = *value, ++crt;
        else if (name == "Q")
            q = *value, ++crt;
        else if (name == "DP")
            dp = *value, ++crt;
        else if (name == "DQ")
            dq = *value, ++crt;
        else if (name == "InverseQ")
            iq = *value, ++crt;
    }
    if (!hasN || !hasE) throw std::runtime_error("XML公钥丢失");
    // Without D the key is public, even if P, Q or other private numbers were given.
    if (!hasD) return RSA_PEM(n, e, Bytes{});
    if (crt == 5 && !p.empty() && !q.empty() && !dp.empty() && !dq.empty() && !iq.empty())
        return RSA_PEM(n, e, d, p, q, dp, dq, iq);
    // An incomplete set of CRT numbers is dropped and computed afresh from n, e and d, which may
    // take time or end in the timeout.
    return RSA_PEM(n, e, d);
}

// ---- RSA ----

namespace {
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// One RSA operation on one block; splitting longer data is up to the callers. The padding can be
// set only after the context has been initialised for its operation.
Bytes Pkcs1(const RsaKey& key, bool encrypt, std::span<const uint8_t> in) {
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.Get(), nullptr));
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        throw std::runtime_error("RSA set-up failed");
    auto run = encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    // The first call only asks for the size, an upper bound when decrypting. The second sets len
    // to the bytes really written, and the buffer is cut to that.
    size_t len = 0;
    if (run(ctx.get(), nullptr, &len, in.data(), in.size()) <= 0)
        throw std::runtime_error("RSA operation failed");
    Bytes out(len);
    if (run(ctx.get(), out.data(), &len, in.data(), in.size()) <= 0)
        throw std::runtime_error("RSA operation failed");
    out.resize(len);
    return out;
}

std::span<const uint8_t> Utf8(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const EVP_MD* Digest(std::string_view hash) {
    // The lookup needs a terminated string, which a string_view does not promise, hence the copy.
    // The digest returned belongs to OpenSSL and is not freed here.
    const EVP_MD* md = EVP_get_digestbyname(std::string(hash).c_str());
    if (!md) throw std::runtime_error("Unknown hash algorithm: " + std::string(hash));
    return md;
}
}  // namespace

RSA::RSA(int keySize) {
    EVP_PKEY* k = EVP_RSA_gen(static_cast<unsigned>(keySize));
    if (!k) throw std::runtime_error("RSA key generation failed");
    rsa.Reset(k, true);
}
RSA::RSA(std::string_view xml) { ::Crypto::RsaExtention::fromXmlString(rsa, xml); }
// The bool is not read; it only tells this constructor apart from the one that takes XML.
RSA::RSA(std::string_view pem, bool) : rsa(RSA_PEM::FromPEM(pem).GetRSA()) {}
RSA::RSA(const RSA_PEM& pem) : rsa(pem.GetRSA()) {}
RSA::RSA(const Bytes& modulus, const Bytes& exponent, const Bytes& dOrNull)
    : rsa(RSA_PEM(modulus, exponent, dOrNull).GetRSA()) {}
RSA::RSA(const Bytes& modulus, const Bytes& exponent, const Bytes& d, const Bytes& p, const Bytes& q,
         const Bytes& dp, const Bytes& dq, const Bytes& inverseQ)
    : rsa(RSA_PEM(modulus, exponent, d, p, q, dp, dq, inverseQ).GetRSA()) {}

int RSA::KeySize() const { return EVP_PKEY_get_bits(rsa.Get()); }

std::string RSA::ToXML(bool convertToPublic) const {
    return RSA_PEM(rsa, convertToPublic).ToXML(convertToPublic);
}

Bytes RSA::Encode(std::span<const uint8_t> data) const {
    // PKCS #1 v1.5 padding takes at least 11 bytes of each block, leaving 245 for a 2048-bit key.
    // 300 bytes are thus split into 245 and 55 and give 512 bytes of output. Empty input still
    // gives one block.
    const size_t block = static_cast<size_t>(KeySize() / 8 - 11);
    if (data.size() <= block) return Pkcs1(rsa, true, data);
    Bytes out;
    for (size_t i = 0; i < data.size(); i += block)
        Append(out, Pkcs1(rsa, true, data.subspan(i, std::min(block, data.size() - i))));
    return out;
}

std::string RSA::Encode(std::string_view str) const { return Helper::Base64::Encode(Encode(Utf8(str))); }

std::optional<Bytes> RSA::DecodeOrNull(std::span<const uint8_t> data) const {
    try {
        // Encrypted blocks are as long as the modulus, 256 bytes for 2048 bits, so the steps match
        // what Encode writes. One block that fails discards the whole result.
        const size_t block = static_cast<size_t>(KeySize() / 8);
        if (data.size() <= block) return Pkcs1(rsa, false, data);
        Bytes out;
        for (size_t i = 0; i < data.size(); i += block)
            Append(out, Pkcs1(rsa, false, data.subspan(i, std::min(block, data.size() - i))));
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> RSA::DecodeOrNull(std::string_view str) const {
    // Empty text, bad Base64 and failed decryption all give nullopt, so a caller cannot tell them
    // apart.
    if (str.empty()) return std::nullopt;
    auto raw = Helper::Base64::Decode(str);
    if (!raw) return std::nullopt;
    auto plain = DecodeOrNull(std::span<const uint8_t>(*raw));
    if (!plain) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

Bytes RSA::Sign(std::string_view hash, std::span<const uint8_t> data) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t len = 0;
    // The tests run in order, so the digest name is looked up only for a key marked as private. An
    // unknown name throws the text from Digest, not the one below. No padding is set, which leaves
    // the RSA default, PKCS #1 v1.5.
    if (!ctx || !rsa.HasPrivate() ||
        EVP_DigestSignInit(ctx.get(), nullptr, Digest(hash), nullptr, rsa.Get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, data.data(), data.size()) != 1)
        throw std::runtime_error("RSA signing failed");
    Bytes sig(len);
    if (EVP_DigestSign(ctx.get(), sig.data(), &len, data.data(), data.size()) != 1)
        throw std::runtime_error("RSA signing failed");
    sig.resize(len);
    return sig;
}

std::string RSA::Sign(std::string_view hash, std::string_view str) const {
    return Helper::Base64::Encode(Sign(hash, Utf8(str)));
}

bool RSA::Verify(std::string_view hash, std::span<const uint8_t> sgin, std::span<const uint8_t> data) const {
    try {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // Only a return of 1 counts as a match: OpenSSL reports a wrong signature as 0 and may
        // report other errors as negative values. An unknown digest name ends as false through the
        // catch.
        return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, Digest(hash), nullptr, rsa.Get()) == 1 &&
               EVP_DigestVerify(ctx.get(), sgin.data(), sgin.size(), data.data(), data.size()) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool RSA::Verify(std::string_view hash, std::string_view sgin, std::string_view str) const {
    auto sig = Helper::Base64::Decode(sgin);
    return sig && Verify(hash, std::span<const uint8_t>(*sig), Utf8(str));
}

}  // namespace Qvn::Crypto
