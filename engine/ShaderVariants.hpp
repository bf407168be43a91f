#pragma once
// Shader-variant collections: the variants (a shader name with its keywords) that content
// wants compiled ahead of use. They travel in bundles as data assets of the class
// "ShaderVariantCollection", JSON {"shaders": [{"shader": name, "keywords": [...]}, ...]},
// which the content tool writes. Nothing is compiled here: warming a collection records
// its variants and costs the time a test sets on the driven stopwatch. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.hpp"

namespace Engine {

class DataAsset;

struct ShaderVariantEntry {
    std::string shader;
    std::vector<std::string> keywords;
    bool operator==(const ShaderVariantEntry&) const = default;
};

class ShaderVariantCollection : public Object {
public:
    static constexpr const char* kClassName = "ShaderVariantCollection";
    static constexpr size_t kMaxVariants = 65536;
    static constexpr size_t kMaxKeywords = 256;

    ShaderVariantCollection(std::string name, std::vector<ShaderVariantEntry> variants)
        : m_name(std::move(name)), m_variants(std::move(variants)) {}
    const std::string& Name() const override { return m_name; }
    const std::vector<ShaderVariantEntry>& Variants() const { return m_variants; }
    int VariantCount() const { return static_cast<int>(m_variants.size()); }

    // The collection a data asset holds; nullptr with one error line for another class,
    // JSON that does not read, or counts over the caps.
    static std::shared_ptr<ShaderVariantCollection> FromData(const DataAsset& data);

    // "Compiles" every variant: records them in order and advances the driven stopwatch
    // by the warm-up cost.
    void WarmUp();
    bool IsWarmedUp() const { return m_warmedUp; }

    // Every variant warmed so far ("shader|KW1 KW2"), in order (tests).
    static std::vector<std::string> WarmedVariants();
    // Milliseconds one WarmUp costs on the driven stopwatch (default 0).
    static void SetWarmUpCost(double milliseconds);
    static void Reset();

private:
    std::string m_name;
    std::vector<ShaderVariantEntry> m_variants;
    bool m_warmedUp = false;
};

// Elapsed time as the engine's stopwatch gives it: the steady clock, plus what the driven
// clock was advanced by (the costs of simulated work), so tests read exact figures when they
// drive it alone.
class Stopwatch {
public:
    static Stopwatch StartNew() { return Stopwatch(NowMilliseconds()); }
    // Whole milliseconds since StartNew.
    int64_t ElapsedMilliseconds() const;

    // Driven only: the steady clock is left out (tests).
    static void SetDriven(bool driven);
    static void Advance(double milliseconds);
    static double NowMilliseconds();

private:
    explicit Stopwatch(double start) : m_start(start) {}
    double m_start;
};

}  // namespace Engine
