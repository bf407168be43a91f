// A text written as a JSON string by hand: the bytes nlohmann's dump writes for it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Text/JsonText.hpp"

namespace {

// The replace handler is needed because dump throws on invalid UTF-8 by default. Passing false for
// ensure_ascii leaves valid non-ASCII text unescaped.
std::string Dumped(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Starts from a non-empty buffer to prove that the writer appends and leaves earlier content
// alone.
std::string Appended(const std::string& text) {
    std::string out = "[";  // appended after what the writer holds
    Engine::JsonText::AppendString(out, text);
    EXPECT_EQ(out.substr(0, 1), "[");
    return out.substr(1);
}

TEST(JsonText, EveryByteAloneAndInsideARunAsDumpWritesIt) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, char(b));
        // Places the byte alone, last, first, and in the middle and doubled, so that copying of
        // plain runs is tested on both sides of an escape. Bytes from 0x80 up are invalid UTF-8 in
        // all these places.
        for (const std::string& text :
             {byte, "ab" + byte, byte + "cd", "ab" + byte + "cd" + byte + byte + "e"})
            EXPECT_EQ(Appended(text), Dumped(text)) << "byte " << b;
    }
}

TEST(JsonText, TextsAsDumpWritesThem) {
    const std::string texts[] = {"",
                                 "plain text with no escapes at all",
                                 "\"quoted\" and \\back\\slashed\\",
                                 "lines\r\nand\ttabs\b\f\x01\x1f\x7f",
                                 "utf-8: \xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 with \"quotes\"\n",
                                 "bad utf-8 \xc3 then \xff\xfe and \"quotes\"",
                                 std::string("nul\0inside", 10),
                                 std::string(5000, 'x') + "\"" + std::string(5000, 'y')};
    for (const auto& text : texts) EXPECT_EQ(Appended(text), Dumped(text)) << text;
}

}  // namespace
