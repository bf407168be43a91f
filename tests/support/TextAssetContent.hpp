#pragma once
// A test asset back end serving text assets by path, each loaded at once; a path it does not
// hold exists nowhere and loads as a finished handle without an asset.
// Header only: include it from tests whose library links the resource system.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "support/AssetContentStub.hpp"

namespace QvnTest {

class TextAssetContent : public AssetContentStub {
public:
    // Path -> the text asset's bytes.
    std::map<std::string, std::vector<uint8_t>> files;

    void SetText(const std::string& path, const std::string& text) {
        files[path] = std::vector<uint8_t>(text.begin(), text.end());
    }
    bool Exists(const std::string& path, bool) override { return files.contains(path); }
    std::shared_ptr<Qvn::ResourceManagement::Asset> CreateAsset(
        const std::string& path, const Qvn::ResourceManagement::AssetTypeInfo& type, bool) override {
        auto asset = std::make_shared<Loaded>(path, type);
        if (auto it = files.find(path); it != files.end())
            asset->text = std::make_shared<Engine::TextAsset>(path, it->second);
        return asset;
    }
    std::shared_ptr<Qvn::ResourceManagement::Asset> CreateSceneAsset(const std::string& path,
                                                                     Engine::LoadSceneMode) override {
        return CreateAsset(path, {}, false);
    }

private:
    struct Loaded : Qvn::ResourceManagement::Asset {
        Loaded(const std::string& path, const Qvn::ResourceManagement::AssetTypeInfo& type)
            : Asset(path, "text.ab", type) {}
        std::shared_ptr<Engine::TextAsset> text;
        bool isDone() override {
            if (!asset && text) asset = text;
            return true;
        }
        void Initialize() override { isDone(); }
        void WaitForComplete() override { isDone(); }
    };
};

}  // namespace QvnTest
