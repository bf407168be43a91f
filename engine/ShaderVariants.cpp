/*
 * Builds shader-variant collections from data assets and keeps the process-wide record of what was
 * warmed, along with the time that simulated work adds to the stopwatch. FromData checks the JSON
 * piece by piece and gives up at the first problem, so a collection is never half read. WarmUp
 * writes to the shared record, then moves the clock through Stopwatch::Advance. Both classes use
 * one State behind one non-recursive mutex, so no function here may call another locking one while
 * holding it.
 */
#include "engine/ShaderVariants.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Text/JsonDepth.hpp"

namespace Engine {
namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> warmed;
    double cost = 0;
    bool driven = false;
    double advanced = 0;
};

// Allocated once and never deleted, so it stays usable while other static objects are being
// destroyed.
State& S() {
    static State* state = new State();
    return *state;
}

// Returns the null result itself, so each failed check logs and leaves in one statement.
std::shared_ptr<ShaderVariantCollection> Refuse(const DataAsset& data, const std::string& why) {
    Log::Error("ShaderVariantCollection '" + data.Name() + "' refused: " + why);
    return nullptr;
}

}  // namespace

std::shared_ptr<ShaderVariantCollection> ShaderVariantCollection::FromData(const DataAsset& data) {
    if (data.TypeName() != kClassName) return Refuse(data, "class " + data.TypeName());
    // {"shaders": [{"keywords": [...]}]} nests four deep.
    JsonRefused why = JsonRefused::No;
    const auto json = ParseOutsideJson(data.Json(), 4, &why);
    if (why == JsonRefused::TooDeep) return Refuse(data, "nested too deep");
    if (json.is_discarded() || !json.is_object()) return Refuse(data, "not a JSON object");
    std::vector<ShaderVariantEntry> variants;
    auto shaders = json.find("shaders");
    // A missing list is accepted and gives an empty collection; only a value of another type is
    // refused.
    if (shaders != json.end()) {
        if (!shaders->is_array()) return Refuse(data, "shaders is not a list");
        if (shaders->size() > kMaxVariants) return Refuse(data, "too many variants");
        for (const auto& v : *shaders) {
            if (!v.is_object()) return Refuse(data, "a variant is not an object");
            ShaderVariantEntry entry;
            auto shader = v.find("shader");
            if (shader == v.end() || !shader->is_string())
                return Refuse(data, "a variant without a shader name");
            entry.shader = shader->get<std::string>();
            if (auto kw = v.find("keywords"); kw != v.end()) {
                // The cap is inclusive: 256 keywords pass, 257 refuse the whole asset.
                if (!kw->is_array() || kw->size() > kMaxKeywords) return Refuse(data, "bad keywords");
                for (const auto& k : *kw) {
                    if (!k.is_string()) return Refuse(data, "a keyword is not a string");
                    entry.keywords.push_back(k.get<std::string>());
                }
            }
            variants.push_back(std::move(entry));
        }
    }
    return std::make_shared<ShaderVariantCollection>(data.Name(), std::move(variants));
}

void ShaderVariantCollection::WarmUp() {
    double cost = 0;
    {
        std::lock_guard lock(S().mutex);
        for (const auto& v : m_variants) {
            // Shader "A" with keywords X and Y gives "A|X Y"; without keywords the bar stays, as
            // "A|".
            std::string line = v.shader + "|";
            for (size_t i = 0; i < v.keywords.size(); ++i) line += (i ? " " : "") + v.keywords[i];
            S().warmed.push_back(std::move(line));
        }
        cost = S().cost;
    }
    m_warmedUp = true;
    // Advance takes the same mutex, so it must run after the block above has released it; inside,
    // it would deadlock.
    Stopwatch::Advance(cost);
}

std::vector<std::string> ShaderVariantCollection::WarmedVariants() {
    std::lock_guard lock(S().mutex);
    return S().warmed;
}

void ShaderVariantCollection::SetWarmUpCost(double milliseconds) {
    std::lock_guard lock(S().mutex);
    // NaN, infinite and negative costs become 0, so warming never turns the clock back.
    S().cost = std::isfinite(milliseconds) && milliseconds > 0 ? milliseconds : 0;
}

void ShaderVariantCollection::Reset() {
    std::lock_guard lock(S().mutex);
    S().warmed.clear();
    S().cost = 0;
    S().driven = false;
    S().advanced = 0;
}

int64_t Stopwatch::ElapsedMilliseconds() const {
    // Rounds down: 12.9 ms elapsed reads as 12.
    return static_cast<int64_t>(std::floor(NowMilliseconds() - m_start));
}

void Stopwatch::SetDriven(bool driven) {
    std::lock_guard lock(S().mutex);
    S().driven = driven;
}

void Stopwatch::Advance(double milliseconds) {
    std::lock_guard lock(S().mutex);
    S().advanced += milliseconds;
}

double Stopwatch::NowMilliseconds() {
    std::lock_guard lock(S().mutex);
    if (S().driven) return S().advanced;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double, std::milli>(now).count() + S().advanced;
}

}  // namespace Engine
