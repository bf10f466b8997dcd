// Random.h - the game's one seedable random generator.
//
// A fixed algorithm (xoshiro128**, seeded through splitmix64) so the same seed
// gives the same game on every machine and compiler; the standard library's
// distributions are not used because their output is implementation-defined.
#pragma once

#include <cstdint>

namespace zo {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }

    void reseed(std::uint64_t seed);

    // Integer in [a, b): the upper bound is excluded. Returns a when b <= a.
    int range(int a, int b);

    // Float in [a, b], both ends included. Returns a when b <= a.
    float range(float a, float b);

    // Uniform float in [0, 1].
    float value();

    std::uint32_t next();

private:
    std::uint32_t s_[4];
};

}  // namespace zo
