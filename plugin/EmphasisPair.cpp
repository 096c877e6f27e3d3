/*
 * Keeps the pre- and de-emphasis high shelves in one array indexed by Band; the stored rate is the
 * one the constructor or the last Reset gave, and SetFrequency caps every frequency against it.
 */
#include "plugin/EmphasisPair.h"

#include <algorithm>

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
    for (FilterBand& band : bands)
        band.Restart(processingRate);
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
    // At 48000 Hz the cap is 0.45 x 48000 = 21600 Hz, so a request for 22000 Hz becomes 21600
    // while 1000 Hz passes unchanged; the cast truncates the product.
    return std::min(wanted, static_cast<int>(kHighestShelfShare * bandRate));
}

} // namespace brelvo
