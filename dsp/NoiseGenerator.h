#pragma once

#include "dsp/StereoLanes.h"

#include <concepts>
#include <cstdint>

namespace brelvo {

// The 32-bit words of a generator per lane.
template <typename Lane>
struct NoiseWords {
    using Unsigned = std::uint32_t;
};
// The pair's two words sit in the low half of an SSE2 register (the high half stays 0), where
// one instruction widens both to doubles.
template <>
struct NoiseWords<StereoLanes> {
    using Unsigned = std::uint32_t __attribute__((vector_size(4 * sizeof(std::uint32_t))));
};

// Cheap xor/add noise shared by the converters (dither) and the analog stages (hiss).
// Every generator starts from the same seeds and is never reseeded, so all objects
// with noise on add the same sequence. Written over a lane type: NoiseGenerator is one
// channel's; Noise<StereoLanes> runs two channels' generators side by side, their words
// in the lanes of one integer vector.
template <typename Lane>
class Noise {
public:
    // Audio thread. Adds level-scaled noise to n samples; n <= 0 consumes nothing.
    void AddTo(double* x, int n, double level) noexcept requires std::same_as<Lane, double>
    {
        const double d = Factor(level);
        // A local copy keeps the words in registers while the block is written.
        Noise local = *this;
        for (int i = 0; i < n; ++i)
            x[i] = local.Add(x[i], d);
        *this = local;
    }

    // Audio thread, for loops that add the noise sample by sample: the factor for a
    // level, once per block, then one Add per sample.
    double Factor(double level) const noexcept requires std::same_as<Lane, double>
    {
        return static_cast<double>(scale) * level;
    }

    Lane Add(Lane x, Lane d) noexcept { return x + Next(d); }

    // Audio thread: the next scaled noise sample on its own (what Add adds).
    Lane Next(Lane d) noexcept
    {
        word1 ^= word2;
        const Lane t = Signed(word2) * d;
        // Unsigned, so the addition wraps at 32 bits and stays well defined.
        word2 += word1;
        return t;
    }

    // Audio thread: channel c's generator, generator(c), in lane c.
    template <typename Generator>
    static Noise Gather(Generator generator) noexcept
    {
        Noise g;
        g.word1 = GatherWords([&](int c) { return generator(c).word1; });
        g.word2 = GatherWords([&](int c) { return generator(c).word2; });
        return g;
    }

    // Audio thread: hands each lane's words back to its channel's generator(c).
    template <typename Generator>
    void Scatter(Generator generator) const noexcept
    {
        for (int c = 0; c < kLaneCount<Lane>; ++c) {
            generator(c).word1 = WordIn(word1, c);
            generator(c).word2 = WordIn(word2, c);
        }
    }

private:
    template <typename>
    friend class Noise;

    // A word per lane, and its value read as signed and widened to the lane.
    using Word = typename NoiseWords<Lane>::Unsigned;
    static Lane Signed(Word w) noexcept
    {
        if constexpr (kLaneCount<Lane> == 1)
            return static_cast<std::int32_t>(w);
        else
            return _mm_cvtepi32_pd(reinterpret_cast<__m128i>(w));
    }
    static Word AllWords(std::uint32_t w) noexcept
    {
        return GatherWords([w](int) { return w; });
    }
    template <typename Part>
    static Word GatherWords(Part part) noexcept
    {
        if constexpr (kLaneCount<Lane> == 1)
            return part(0);
        else
            return Word{part(0), part(1), 0, 0};
    }
    static std::uint32_t WordIn(Word w, int c) noexcept
    {
        if constexpr (kLaneCount<Lane> == 1)
            return w;
        else
            return w[c];
    }

    float scale = 4.656612873077393e-10f; // 2^-31: a signed word maps to [-1, 1)
    Word word1 = AllWords(0x67452301u);
    Word word2 = AllWords(0xefcdab89u);
};

using NoiseGenerator = Noise<double>;

} // namespace brelvo
