#include <gtest/gtest.h>

#include "core/Runtime/Utils/MixedValueParser.hpp"
#include "core/Runtime/Utils/TrackDirectionType.hpp"
#include "engine/Log.hpp"

using Qvn::MixedValueParser;

namespace {

template <class T>
T Parsed(std::string_view text, std::string_view type) {
    auto v = MixedValueParser::FromString(text, type);
    EXPECT_TRUE(v.has_value()) << text << " as " << type;
    if (!v) return T{};
    EXPECT_TRUE(v->Is<T>()) << text << " as " << type;
    return v->GetValue<T>(true);
}

}  // namespace

TEST(MixedValueParser, NumbersAndWords) {
    EXPECT_EQ(Parsed<int32_t>(" -12 ", "int"), -12);
    EXPECT_EQ(Parsed<int32_t>("abc", "int"), 0);
    EXPECT_EQ(Parsed<int32_t>("2147483648", "int"), 0);
    EXPECT_EQ(Parsed<float>("1,000.5", "float"), 1000.5f);
    EXPECT_EQ(Parsed<float>("1e39", "float"), 0.0f);
    EXPECT_EQ(Parsed<float>("2.5e-1", "float"), 0.25f);
    EXPECT_TRUE(Parsed<bool>(" TRUE ", "bool"));
    EXPECT_FALSE(Parsed<bool>("yes", "bool"));
    EXPECT_EQ(Parsed<std::string>(" as is ", "string"), " as is ");
    EXPECT_EQ(Parsed<Qvn::TrackDirectionType>("TANGENT", "track_dir"), Qvn::TrackDirectionType::Tangent);
    EXPECT_EQ(Parsed<Qvn::TrackDirectionType>("Target", "track_dir"), Qvn::TrackDirectionType::Target);
    EXPECT_EQ(Parsed<Qvn::TrackDirectionType>("sideways", "track_dir"), Qvn::TrackDirectionType::Fixed);
}

TEST(MixedValueParser, ComponentForms) {
    EXPECT_FALSE(MixedValueParser::FromString("1,2", "vector3").has_value());
    EXPECT_EQ(Parsed<Engine::Vector2>("1,2", "vector2"), (Engine::Vector2{1, 2}));
    EXPECT_EQ(Parsed<Engine::Vector2>("1,2,3", "vector2"), (Engine::Vector2{1, 2}));
    EXPECT_EQ(Parsed<Engine::Vector3>("1,,x", "vector3"), (Engine::Vector3{1, 0, 0}));
    EXPECT_EQ(Parsed<Engine::Quaternion>("0,0,0,1", "quaternion"), (Engine::Quaternion{0, 0, 0, 1}));
    EXPECT_FALSE(MixedValueParser::FromString("0,0,1", "quaternion").has_value());
    EXPECT_EQ(Parsed<Engine::Color>("255,128,0", "color_rgb255"), (Engine::Color{1, 128 / 255.0f, 0, 1}));
    EXPECT_EQ(Parsed<Engine::Color>("510,0,0,255", "color_rgba255"), (Engine::Color{2, 0, 0, 1}));
    EXPECT_EQ(Parsed<Engine::Color>("0.5,0.25,1,0", "color_rgba"), (Engine::Color{0.5f, 0.25f, 1, 0}));
    EXPECT_FALSE(MixedValueParser::FromString("1,1,1", "color_rgba").has_value());
}

TEST(MixedValueParser, ListForms) {
    EXPECT_EQ(Parsed<std::vector<int32_t>>("", "int_array"), std::vector<int32_t>{0});
    EXPECT_EQ(Parsed<std::vector<int32_t>>("1;x; 3", "int_array"), (std::vector<int32_t>{1, 0, 3}));
    EXPECT_EQ(Parsed<std::vector<std::string>>("a;;b ", "string_array"),
              (std::vector<std::string>{"a", "", "b "}));
    EXPECT_EQ(Parsed<std::vector<float>>("1.5;", "float_array"), (std::vector<float>{1.5f, 0}));
    EXPECT_EQ(Parsed<std::vector<Engine::Vector3>>("1,2,3;4,5,6,7", "vector3_array"),
              (std::vector<Engine::Vector3>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_THROW(MixedValueParser::FromString("1,2,3;4,5", "vector3_array"), std::out_of_range);
}

TEST(MixedValueParser, UnknownTypesAndTexts) {
    Engine::LogCapture log;
    EXPECT_FALSE(MixedValueParser::FromString("1,2,3", "Vector3").has_value());
    EXPECT_TRUE(log.Contains("[MixedValue] Act property type 'Vector3' not supported."));
    EXPECT_EQ(MixedValueParser::GetRegisteredTypes(),
              (std::vector<std::string>{"bool", "int", "float", "string", "vector2", "vector3", "quaternion",
                                        "color_rgba", "color_rgba255", "color_rgb255", "int_array",
                                        "string_array", "float_array", "vector3_array", "track_dir"}));
    EXPECT_EQ(MixedValueParser::ToString(Engine::Color{1, 0.5f, 0, 1}), "255,127.5,0,255");
    EXPECT_EQ(MixedValueParser::ToString(Engine::Vector3{1.5f, -2, 0.1f}), "1.5,-2,0.1");
    // The vector text reads back as the same vector.
    EXPECT_EQ(
        Parsed<Engine::Vector3>(MixedValueParser::ToString(Engine::Vector3{1e-7f, 3e8f, -0.3f}), "vector3"),
        (Engine::Vector3{1e-7f, 3e8f, -0.3f}));
}
