// The Java bridge stand-in: classes by name, answers set from the test, failures thrown
// as Java exceptions, handles counted until released.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "support/PlatformScope.hpp"

using Engine::JavaBridge;
using Engine::JavaClass;
using Engine::JavaException;
using Engine::JavaObject;
using Engine::JavaRef;
using Engine::JavaValue;

namespace {

class JavaBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        JavaBridge::Clear();
        ASSERT_EQ(JavaBridge::LiveHandles(), 0);
        m_cls = JavaBridge::Register("com.example.Native");
    }
    void TearDown() override {
        JavaBridge::Clear();
        EXPECT_EQ(JavaBridge::LiveHandles(), 0) << "a handle was not released";
    }

    // The text of the JavaException that fn throws, or "no exception".
    static std::string Failure(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const JavaException& e) {
            return e.what();
        }
        return "no exception";
    }

    std::shared_ptr<Engine::JavaNativeClass> m_cls;
};

TEST_F(JavaBridgeTest, AnswersStaticCallsAndRecordsTheirArguments) {
    const JavaRef activity = JavaBridge::NewRef("android.app.Activity");
    m_cls->SetResult("version", std::string("1.2"));
    m_cls->SetMethod("add", [](const std::vector<JavaValue>& args) -> JavaValue {
        return std::get<int32_t>(args.at(0)) + std::get<int32_t>(args.at(1));
    });
    m_cls->SetStaticField("flag", true);

    JavaClass cls("com.example.Native");
    JavaObject obj(activity);
    EXPECT_EQ(cls.CallStatic<std::string>("version"), "1.2");
    EXPECT_EQ(cls.CallStatic<int32_t>("add", 2, 40), 42);
    EXPECT_TRUE(cls.GetStatic<bool>("flag"));
    m_cls->SetResult("take", std::monostate{});
    cls.CallStatic("take", obj, "key", false, nullptr, JavaObject());

    auto calls = m_cls->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].method, "add");
    EXPECT_EQ(calls[2].method, "field:flag");
    EXPECT_EQ(calls[3].method, "take");
    const std::vector<JavaValue> want{activity, std::string("key"), false, std::monostate{},
                                      std::monostate{}};
    EXPECT_EQ(calls[3].args, want);
    EXPECT_LE(calls[0].time, calls[3].time);
}

TEST_F(JavaBridgeTest, EveryFailureIsAJavaException) {
    m_cls->SetFailure("boom", "java.lang.RuntimeException", "no baseband");
    m_cls->SetResult("count", int32_t{3});
    m_cls->SetResult("nothing", std::monostate{});
    JavaClass cls("com.example.Native");

    struct Row {
        const char* what;
        std::function<void()> call;
        std::string failure;
    };
    const Row rows[] = {
        {"missing class", [] { JavaClass("com.example.Missing"); },
         "java.lang.ClassNotFoundException: com.example.Missing"},
        {"missing method", [&] { cls.CallStatic<int32_t>("absent"); },
         "java.lang.NoSuchMethodError: com.example.Native.absent"},
        {"missing field", [&] { cls.GetStatic<int32_t>("absent"); },
         "java.lang.NoSuchFieldError: com.example.Native.absent"},
        {"thrown by the native", [&] { cls.CallStatic<bool>("boom"); },
         "java.lang.RuntimeException: no baseband"},
        {"int asked as bool", [&] { cls.CallStatic<bool>("count"); },
         "java.lang.NoSuchMethodError: count gives 3, not a boolean"},
        {"int asked as object", [&] { cls.CallStatic<JavaObject>("count"); },
         "java.lang.NoSuchMethodError: count gives 3, not an object"},
        {"null asked as string", [&] { cls.CallStatic<std::string>("nothing"); },
         "java.lang.NoSuchMethodError: nothing gives null, not a non-null string"},
    };
    for (const auto& row : rows) EXPECT_EQ(Failure(row.call), row.failure) << row.what;
    // The lookup tells the same without a throw, and opens no handle for a class that is there.
    EXPECT_EQ(JavaClass::WhyMissing("com.example.Missing"), rows[0].failure);
    const int handles = JavaBridge::LiveHandles();
    EXPECT_EQ(JavaClass::WhyMissing("com.example.Native"), "");
    EXPECT_EQ(JavaBridge::LiveHandles(), handles);

    // Null is a fine answer where the type allows it.
    EXPECT_EQ(cls.CallStatic<std::optional<std::string>>("nothing"), std::nullopt);
    EXPECT_TRUE(cls.CallStatic<JavaObject>("nothing").IsNull());
    // A failing call is still recorded.
    EXPECT_EQ(m_cls->CallCount("boom"), 1u);
}

TEST_F(JavaBridgeTest, OnlyAndroidHasTheBridge) {
    QvnTest::PlatformScope ios("ios");
    ASSERT_FALSE(ios.Error()) << *ios.Error();
    EXPECT_FALSE(JavaBridge::Available());
    EXPECT_EQ(Failure([] { JavaClass("com.example.Native"); }),
              "Java bridge is not available on platform \"ios\"");
    EXPECT_EQ(JavaClass::WhyMissing("com.example.Native"),
              "Java bridge is not available on platform \"ios\"");
    EXPECT_TRUE(m_cls->Calls().empty());
}

TEST_F(JavaBridgeTest, HandlesAreCountedUntilReleased) {
    m_cls->SetResult("make", JavaBridge::NewRef("java.lang.Object"));
    m_cls->SetFailure("fail", "java.lang.IllegalStateException", "x");
    {
        JavaClass cls("com.example.Native");
        EXPECT_EQ(JavaBridge::LiveHandles(), 1);
        JavaObject a = cls.CallStatic<JavaObject>("make");
        EXPECT_EQ(JavaBridge::LiveHandles(), 2);
        JavaObject b = std::move(a);  // moving hands the handle over, it does not copy it
        EXPECT_TRUE(a.IsNull());
        EXPECT_EQ(JavaBridge::LiveHandles(), 2);
        b.Dispose();
        b.Dispose();
        EXPECT_EQ(JavaBridge::LiveHandles(), 1);
        JavaObject c = cls.CallStatic<JavaObject>("make");
        c = cls.CallStatic<JavaObject>("make");  // the handle it held is released
        EXPECT_EQ(JavaBridge::LiveHandles(), 2);
    }
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);
    EXPECT_THROW(
        {
            JavaClass cls("com.example.Native");
            cls.CallStatic("fail");
        },
        JavaException);
    EXPECT_EQ(JavaBridge::LiveHandles(), 0);

    JavaClass released("com.example.Native");
    released.Dispose();
    EXPECT_EQ(Failure([&] { released.CallStatic<JavaObject>("make"); }),
              "java.lang.IllegalStateException: class handle com.example.Native was released");
}

TEST_F(JavaBridgeTest, NativeMayCallTheBridgeAgain) {
    // Natives run outside the bridge's lock: one that opens another class must not hang.
    auto other = JavaBridge::Register("com.example.Other");
    other->SetResult("value", int32_t{7});
    m_cls->SetMethod("forward", [](const std::vector<JavaValue>&) -> JavaValue {
        return JavaClass("com.example.Other").CallStatic<int32_t>("value") + 1;
    });
    EXPECT_EQ(JavaClass("com.example.Native").CallStatic<int32_t>("forward"), 8);

    // Registering again replaces the class and its answers.
    JavaBridge::Register("com.example.Other");
    EXPECT_THROW(JavaClass("com.example.Native").CallStatic<int32_t>("forward"), JavaException);
    JavaBridge::Unregister("com.example.Other");
    EXPECT_EQ(JavaBridge::Find("com.example.Other"), nullptr);
}

}  // namespace
