/*
 * Checks a process-wide registry that finds types by full or short name, creates them as a
 * declared base, and answers questions about bases and attributes. Three types are registered by
 * macro during static initialisation, others inside the tests. Registrations stay for the rest of
 * the process, so a later test can see what an earlier one added, and the order of steps matters
 * where names clash.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Log.hpp"
#include "engine/TypeRegistry.hpp"

using Engine::BaseType;
using Engine::TypeAttribute;
using Engine::TypeRegistry;

namespace {

// Pure virtual Name makes this abstract: it can be registered as a base, but creating it must
// fail.
struct Module {
    virtual ~Module() = default;
    virtual std::string Name() const = 0;
};
// A real base of ChatModule that is left out of its registration, used to show that undeclared
// bases are refused.
struct Tagged {
    virtual ~Tagged() = default;
    int tag = 77;
};
// Two bases, so the Module part does not start at the object's address.
struct ChatModule : Tagged, Module {
    std::string Name() const override { return "chat"; }
};
// Has no default constructor, so its registration has to supply a factory.
struct MailModule : Module {
    explicit MailModule(int listenPort) : port(listenPort) {}
    std::string Name() const override { return "mail:" + std::to_string(port); }
    int port;
};
struct GroupChatModule : ChatModule {
    std::string Name() const override { return "group"; }
};
struct Broken {
    Broken() { throw std::runtime_error("no config"); }
};
struct OtherChat {};

}  // namespace

QVN_REGISTER_TYPE(Module, "Test.Sdk.Module");
// Names just the direct base. GroupChatModule below declares ChatModule, and its link to Module is
// found through this entry.
QVN_REGISTER_TYPE(ChatModule, "Test.Sdk.ChatModule", BaseType<Module>{}, TypeAttribute{"Preserve"});
QVN_REGISTER_TYPE(GroupChatModule, "Test.Sdk.Group+GroupChatModule", BaseType<ChatModule>{});

TEST(TypeRegistry, StaticRegistrationFindsByFullAndShortName) {
    auto full = TypeRegistry::Find("Test.Sdk.ChatModule");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->shortName, "ChatModule");
    EXPECT_EQ(full->type, typeid(ChatModule));
    EXPECT_EQ(full->baseNames, std::vector<std::string>{"Test.Sdk.Module"});
    EXPECT_TRUE(full->creatable);
    auto nested = TypeRegistry::Find("GroupChatModule");
    ASSERT_TRUE(nested);
    // The short name starts after the last separator, and '+' counts as one just as '.' does.
    EXPECT_EQ(nested->fullName, "Test.Sdk.Group+GroupChatModule");
    EXPECT_FALSE(TypeRegistry::Find("Module")->creatable);  // abstract
    EXPECT_FALSE(TypeRegistry::Find("test.sdk.chatmodule"));
    EXPECT_EQ(TypeRegistry::FindByType<ChatModule>()->fullName, "Test.Sdk.ChatModule");
}

TEST(TypeRegistry, CreatesByNameAsTheTypeOrAnyDeclaredBase) {
    ASSERT_TRUE(TypeRegistry::Register<MailModule>(
        "Test.Sdk.MailModule", [] { return std::make_shared<MailModule>(25); }, "Test.Sdk.Module",
        BaseType<Module>{}));
    auto mail = TypeRegistry::Create<Module>("MailModule");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Name(), "mail:25");

    auto chat = TypeRegistry::Create<Module>("Test.Sdk.ChatModule");
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->Name(), "chat");  // a wrong pointer adjustment would crash or misbehave here
    // A cross-cast from the Module part to the Tagged part; it works because the object really is
    // a ChatModule, and 77 shows that its members are intact.
    EXPECT_EQ(dynamic_cast<Tagged*>(chat.get())->tag, 77);
    // Through a registered intermediate base.
    auto group = TypeRegistry::Create<Module>("GroupChatModule");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->Name(), "group");
    EXPECT_TRUE(TypeRegistry::Create<ChatModule>("GroupChatModule"));
    EXPECT_TRUE(TypeRegistry::Create("Test.Sdk.ChatModule"));

    Engine::LogCapture cap;
    EXPECT_FALSE(TypeRegistry::Create<Tagged>("ChatModule"));  // Tagged was not declared
    EXPECT_FALSE(TypeRegistry::Create("Test.Sdk.Module"));     // abstract
    EXPECT_FALSE(TypeRegistry::Create("Nope"));
    ASSERT_TRUE(TypeRegistry::Register<Broken>("Test.Broken"));
    EXPECT_FALSE(TypeRegistry::Create("Test.Broken"));  // the constructor threw: logged, not thrown
    // Four creations above return null, yet three errors are expected, so not every refusal is
    // logged as an error.
    EXPECT_EQ(cap.Count(Engine::LogType::Error), 3u);
    EXPECT_TRUE(cap.Contains("no config"));
}

TEST(TypeRegistry, DerivedTypesAttributesAndNameClashes) {
    auto derived = TypeRegistry::DerivedFrom("Test.Sdk.Module");
    std::vector<std::string> names;
    for (auto& t : derived) names.push_back(t.fullName);
    // Transitive, sorted, without the base itself; MailModule only once the test above ran.
    std::erase(names, "Test.Sdk.MailModule");
    EXPECT_EQ(names, (std::vector<std::string>{"Test.Sdk.ChatModule", "Test.Sdk.Group+GroupChatModule"}));
    EXPECT_TRUE(TypeRegistry::IsDerivedFrom("GroupChatModule", "Test.Sdk.Module"));
    EXPECT_FALSE(TypeRegistry::IsDerivedFrom("Test.Sdk.Module", "Test.Sdk.Module"));

    EXPECT_TRUE(TypeRegistry::HasAttribute("ChatModule", "Preserve"));
    // Attributes are not inherited: GroupChatModule derives from ChatModule but does not get its
    // Preserve.
    EXPECT_FALSE(TypeRegistry::HasAttribute("GroupChatModule", "Preserve"));
    EXPECT_TRUE(TypeRegistry::AddAttribute("GroupChatModule", "Hidden"));
    EXPECT_FALSE(TypeRegistry::AddAttribute("Unknown", "Hidden"));
    ASSERT_EQ(TypeRegistry::WithAttribute("Hidden").size(), 1u);

    // A second type under a taken full name is refused; the same type again is fine.
    Engine::LogCapture cap;
    // The refusal must leave the first entry in place, and it logs one error.
    EXPECT_FALSE(TypeRegistry::Register<OtherChat>("Test.Sdk.ChatModule"));
    EXPECT_EQ(TypeRegistry::Find("Test.Sdk.ChatModule")->type, typeid(ChatModule));
    EXPECT_EQ(cap.Count(Engine::LogType::Error), 1u);
    // Two types with one short name: the short name no longer finds either.
    ASSERT_TRUE(TypeRegistry::Register<OtherChat>("Test.Other.ChatModule"));
    EXPECT_FALSE(TypeRegistry::Find("ChatModule"));
    EXPECT_TRUE(TypeRegistry::Find("Test.Other.ChatModule"));
}
