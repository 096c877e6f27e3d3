// The pre-emphasis and de-emphasis bands' places in BrelvoZilk. Until the bands join, both steps leave
// the audio as it is.
#include "plugin/BrelvoZilk.h"

namespace brelvo {

// Constructor, after the signal objects: both bands as high shelves, slope 0.7.
void BrelvoZilk::CreateEmphasisBands() {}

// Destructor, before every other object.
void BrelvoZilk::ReleaseEmphasisBands() noexcept {}

// Audio thread when the connected channel count changes, and every reset.
void BrelvoZilk::SetEmphasisChannels(int /*channels*/) noexcept {}

// Every reset: processing rate, frequency and gain of both bands.
void BrelvoZilk::ResetEmphasisBands(int /*processingRate*/) noexcept {}

// Parameters 19 to 23, with the frequency and gain links; thread of the change.
void BrelvoZilk::ApplyEmphasisChange(int /*index*/, int /*source*/) {}

// Audio thread, each oversampled slice; skipped while the band's gain entry in the snapshot is exactly 0.
void BrelvoZilk::PreEmphasis(double* const* /*channels*/, int /*frames*/) noexcept {}
void BrelvoZilk::DeEmphasis(double* const* /*channels*/, int /*frames*/) noexcept {}

}  // namespace brelvo
