#pragma once
// The game's seedable random source for scene effects (shakes, lightning, track offsets):
// one process-wide generator, main thread only. Seed it for a repeatable sequence.

#include <cstdint>
#include <random>

namespace Engine {

class SceneRandom {
public:
    static void InitState(std::uint32_t seed) { Generator().seed(seed); }
    // Uniform in [0, 1], both ends included.
    static float Value() { return Range(0.0f, 1.0f); }
    // Uniform in [min, max], both ends included.
    static float Range(float min, float max) {
        const double u = static_cast<double>(Generator()()) / static_cast<double>(std::mt19937::max());
        return static_cast<float>(min + (max - min) * u);
    }
    // Uniform whole number in [min, max); min when max <= min.
    static int Range(int min, int max) {
        if (max <= min) return min;
        std::uniform_int_distribution<int> dist(min, max - 1);
        return dist(Generator());
    }

private:
    static std::mt19937& Generator() {
        static std::mt19937 generator(5489u);
        return generator;
    }
};

}  // namespace Engine
