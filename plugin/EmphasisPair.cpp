#include "plugin/EmphasisPair.h"

#include <algorithm>

#include "dsp/band/FilterBandKinds.h"
#include "plugin/ParamMath.h"

namespace brelvo {

EmphasisPair::EmphasisPair(int rate) : rate(rate)
{
    for (FilterBand& band : bands) {
        band.SetSampleRate(rate);
        band.SetType(kHighShelf);
        band.SetSlope(kShelfSlope);
    }
    SetChannels(2);
}

void EmphasisPair::Reset(int processingRate)
{
    rate = processingRate;
    for (FilterBand& band : bands) {
        band.ClearState();
        band.SetSampleRate(processingRate);
    }
}

void EmphasisPair::SetChannels(int channels) noexcept
{
    for (FilterBand& band : bands)
        band.SetChannels(channels);
}

void EmphasisPair::SetFrequency(Band band, double hz)
{
    bands[band].SetFrequency(ShelfFrequency(hz, rate));
}

void EmphasisPair::SetGain(Band band, double dB)
{
    bands[band].SetGain(dB);
}

void EmphasisPair::LeaveSetUpsToProcess() noexcept
{
    for (FilterBand& band : bands)
        band.LeaveSetUpsToProcess();
}

int EmphasisPair::ShelfFrequency(double hz, int bandRate) noexcept
{
    const int wanted = WholeHz(hz);
    if (bandRate <= 0)
        return wanted;
    return std::min(wanted, static_cast<int>(kHighestShelfShare * bandRate));
}

void EmphasisPair::PreEmphasis(double* const* channels, int frames, double gain) noexcept
{
    Run(kPre, channels, frames, gain);
}

void EmphasisPair::DeEmphasis(double* const* channels, int frames, double gain) noexcept
{
    Run(kDe, channels, frames, gain);
}

void EmphasisPair::Run(Band band, double* const* channels, int frames, double gain) noexcept
{
    int& left = glideLeft[band];
    if (gain != 0.0) {
        left = FilterBandKinds::kTransitionLength;
    } else if (left > 0) {
        left -= std::min(left, frames);
    } else {
        return;
    }
    bands[band].Process(channels, frames);
}

} // namespace brelvo
