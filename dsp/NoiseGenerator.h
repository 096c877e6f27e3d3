#pragma once

#include <cstdint>

namespace brelvo {

// Cheap xor/add noise shared by the converters (dither) and the analog stages (hiss).
// Every generator starts from the same seeds and is never reseeded, so all objects
// with noise on add the same sequence.
class NoiseGenerator {
public:
    // Audio thread. Adds level-scaled noise to n samples; n <= 0 consumes nothing.
    void AddTo(double* x, int n, double level) noexcept
    {
        const double d = Factor(level);
        // A local copy keeps the words in registers while the block is written.
        NoiseGenerator local = *this;
        for (int i = 0; i < n; ++i)
            x[i] = local.Add(x[i], d);
        *this = local;
    }

    // Audio thread, for loops that add the noise sample by sample: the factor for a
    // level, once per block, then one Add per sample.
    double Factor(double level) const noexcept { return static_cast<double>(scale) * level; }

    double Add(double x, double d) noexcept { return x + Next(d); }

    // Audio thread: the next scaled noise sample on its own (what Add adds).
    double Next(double d) noexcept
    {
        word1 ^= word2;
        const double t = word2 * d;
        // Wrapping 32-bit addition, done unsigned to stay well defined.
        word2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(word2) + static_cast<std::uint32_t>(word1));
        return t;
    }

private:
    float scale = 4.656612873077393e-10f; // 2^-31: a signed word maps to [-1, 1)
    std::int32_t word1 = 0x67452301;
    std::int32_t word2 = static_cast<std::int32_t>(0xefcdab89u);
};

} // namespace brelvo
