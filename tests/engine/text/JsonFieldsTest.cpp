// The shared JSON member readers, over both JSON flavours.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Text/JsonFields.hpp"

namespace {

namespace F = Engine::JsonFields;

// The readers are templates over the JSON type, so the same checks run for nlohmann's sorted and
// insertion-ordered objects.
template <class J>
void ReadsEveryKind() {
    // "big" is the largest uint64_t, which the parser stores as unsigned, so reading it as signed
    // needs a range check.
    const J doc = J::parse(R"({"s":"text","n":-12,"big":18446744073709551615,"f":1.5,"t":true,
                               "z":null,"a":[1],"o":{},"ns":"-7","bad":"7x"})");
    EXPECT_EQ(F::Find(doc, "z"), nullptr) << "null reads as absent";
    EXPECT_EQ(F::Find(doc, "missing"), nullptr);
    EXPECT_EQ(F::Find(J::array(), "s"), nullptr) << "not an object";
    EXPECT_EQ(F::String(doc, "s"), "text");
    EXPECT_EQ(F::String(doc, "n"), std::nullopt);
    EXPECT_EQ(F::TextForm(doc, "n"), "-12");
    // A null member gives empty text here, although Find treats it as absent.
    EXPECT_EQ(F::TextForm(doc, "z"), "");
    EXPECT_EQ(F::TextForm(doc, "a"), "[1]");
    EXPECT_EQ(F::PrimitiveText(doc["t"]), "True");
    EXPECT_EQ(F::PrimitiveText(doc["f"]), "1.5");
    EXPECT_EQ(F::PrimitiveText(doc["o"]), std::nullopt);
    EXPECT_EQ(F::Int64(doc["n"]), -12);
    // A string holding a whole integer is converted, but trailing characters make it fail. A
    // fraction such as 1.5 is refused, not truncated.
    EXPECT_EQ(F::Int64(doc["ns"]), -7);
    EXPECT_EQ(F::Int64(doc["bad"]), std::nullopt);
    EXPECT_EQ(F::Int64(doc["big"]), std::nullopt) << "beyond 64 signed bits does not wrap";
    EXPECT_EQ(F::Int64(doc["f"]), std::nullopt);
}

TEST(JsonFields, ReadsEveryKind) {
    ReadsEveryKind<nlohmann::json>();
    ReadsEveryKind<nlohmann::ordered_json>();
}

}  // namespace
