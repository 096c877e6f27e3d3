#pragma once

// In-place filtering of interleaved sample frames through a cascade, with per-channel
// state owned by the complete filter object.

#include <cstdint>

#include "filters/old/Cascade.h"

namespace DspOld {

class CascadeFilter : public virtual Cascade {
public:
    // Audio thread. Filters `frames` frames of numChannels() interleaved samples in
    // place (direct form II); after each frame the position advances by `skip` further
    // samples. Two channels on an SSE3 processor run side by side with a coefficient
    // ramp from the previous set to the current set.
    void process(std::uint64_t frames, double* data, int skip) noexcept;
    // Not wired into the plug-in, like both direct-form-I variants below.
    // Audio thread. The same on float samples: arithmetic and state stay double.
    void process(std::uint64_t frames, float* data, int skip) noexcept;

    // Audio thread. Direct form I with the current coefficients only: no denormal
    // offset and no ramp, also on the two-channel path (which honours skip).
    void processDirectFormI(std::uint64_t frames, double* data, int skip) noexcept;
    void processDirectFormI(std::uint64_t frames, float* data, int skip) noexcept;

    // Audio thread. Two one-channel filters, a left and a right one, each on its own block:
    // bit for bit left.process(frames, l, 0) then right.process(frames, r, 0), but with
    // the two channels side by side in the lanes of one vector where the stage counts match.
    static void processPair(CascadeFilter& left, CascadeFilter& right, std::uint64_t frames, double* l,
                            double* r) noexcept;

    // The coefficients of a left and a right one-channel cascade side by side, stage by stage (c1,
    // c2, b0, b1, b2, each a left and a right value), for a caller that runs the same two block
    // after block: gathered once, kept while neither cascade's coefficients change.
    struct PairLanes {
        static constexpr int kMaxStages = 4;
        static constexpr int kPerStage = 10;
        // 0 where the two cannot run side by side (not one channel each, or other stage counts).
        int stages = 0;
        alignas(16) double coefficients[kMaxStages * kPerStage];
    };
    // Audio thread, or while no block runs.
    static void gatherPair(PairLanes& lanes, const CascadeFilter& left, const CascadeFilter& right) noexcept;
    // Audio thread. processPair(left, right, frames, l, r) with lanes that gatherPair took from left
    // and right after their last change of coefficients.
    static void processPair(const PairLanes& lanes, CascadeFilter& left, CascadeFilter& right,
                            std::uint64_t frames, double* l, double* r) noexcept;

    // Audio thread. Zeroes the state of every channel and stage.
    void clear() noexcept;

    int numChannels() const noexcept { return m_numChannels; }

protected:
    CascadeFilter() = default;
    ~CascadeFilter() = default;

    // Four doubles per channel and stage, by channel then stage (w1, w2 in direct form II;
    // x1, x2, y1, y2 in direct form I); the two-channel path groups them by stage instead
    // (an object always takes the same path). Switching forms on one object mixes state.
    int m_numChannels = 0;
    double* m_state = nullptr;
};

} // namespace DspOld
