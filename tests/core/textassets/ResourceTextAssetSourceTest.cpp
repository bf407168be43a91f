// The resource facade as text source: table and localization readers wait on the
// download groups' own completion event through it.
#include <gtest/gtest.h>

#include "core/Runtime/TextAssetEx/ResourceTextAssetSource.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

TEST(ResourceTextAssetSource, GroupCompletionComesFromTheStreamingManager) {
    auto previous = Qvn::Misc::TextAssets::Source();
    auto source = Qvn::Misc::ResourceTextAssetSource::Install();
    ASSERT_EQ(Qvn::Misc::TextAssets::Source(), source);
    std::vector<std::string> seen;
    auto handle = Qvn::Misc::TextAssets::Source()->OnGroupRetrieveCompleted().Add(
        [&](const std::string& group) { seen.push_back(group); });
    Qvn::ResourceManagement::StreamingManager::OnGroupRetrieveCompleted().Raise("lang_patch");
    source->RaiseGroupRetrieveCompleted("second");
    EXPECT_EQ(seen, (std::vector<std::string>{"lang_patch", "second"}));
    Qvn::Misc::TextAssets::Source()->OnGroupRetrieveCompleted().Remove(handle);
    Qvn::Misc::TextAssets::SetSource(previous);
}
