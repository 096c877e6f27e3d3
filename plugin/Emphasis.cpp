// The pre-emphasis and de-emphasis bands' places in BrelvoZilk: two high shelves framing the chain,
// the de-emphasis one following the pre-emphasis one through the two links.
//
// Threads: a change gives a band its new value like every other re-design (at once while the instance
// is not processing, else by the audio thread at the start of the next block). Every block first tells
// both bands to leave their re-designs to their own Process: from then on no band re-designs outside
// Process and the audio thread never waits for the band mutex. What a skipped band is given waits in it
// until it runs again.
#include <algorithm>

#include "dsp/FilterBandKinds.h"
#include "plugin/BrelvoZilk.h"
#include "plugin/ParamMath.h"

namespace brelvo {

namespace {

constexpr int kHighShelf = 13;
constexpr double kShelfSlope = 0.7;
// The shelf designs fall apart at and above the Nyquist frequency of the rate their band runs at
// (coefficients that are no number): they get at most this share of that rate, a little below half,
// so a shelf asked for beyond it acts as one just under Nyquist.
constexpr double kHighestShelfShare = 0.45;

// The frequency handed to a band running at `bandRate`: the parameter's value in whole Hz, kept below
// that rate's Nyquist frequency. The parameter itself keeps the user's value. A rate not yet known
// (0 before the host sets one) leaves the value as it is.
int ShelfFrequency(double hz, int bandRate) noexcept {
  const int wanted = WholeHz(hz);
  if (bandRate <= 0) return wanted;
  return std::min(wanted, static_cast<int>(kHighestShelfShare * bandRate));
}

}  // namespace

// Constructor, after the signal objects: both bands as high shelves, slope 0.7.
void BrelvoZilk::CreateEmphasisBands() {
  preEmphasis = std::make_unique<FilterBand>();
  deEmphasis = std::make_unique<FilterBand>();
  const int rate = WholeRate(GetSampleRate());
  const auto setUp = [&](FilterBand& band, int frequencyParam, int gainParam) {
    band.SetSampleRate(rate);
    band.SetType(kHighShelf);
    band.SetSlope(kShelfSlope);
    band.SetFrequency(ShelfFrequency(GetParam(frequencyParam).Value(), rate));
    band.SetGain(GetParam(gainParam).Value());
  };
  setUp(*preEmphasis, kPreEmphasisFreq, kPreEmphasisGain);
  setUp(*deEmphasis, kDeEmphasisFreq, kDeEmphasisGain);
  connectedChannels.store(2, std::memory_order_relaxed);
  SetEmphasisChannels(2);
}

// Destructor, before every other object.
void BrelvoZilk::ReleaseEmphasisBands() noexcept {
  preEmphasis.reset();
  deEmphasis.reset();
}

// Audio thread when the connected channel count changes, and every reset.
void BrelvoZilk::SetEmphasisChannels(int channels) noexcept {
  preEmphasis->SetChannels(channels);
  deEmphasis->SetChannels(channels);
}

// Every reset: processing rate, frequency and gain of both bands, and their filter memories cleared.
// Kind and slope stay.
void BrelvoZilk::ResetEmphasisBands(int processingRate) noexcept {
  const auto setUp = [&](FilterBand& band, int frequencyParam, int gainParam) {
    band.ClearState();
    band.SetSampleRate(processingRate);
    band.SetFrequency(ShelfFrequency(GetParam(frequencyParam).Value(), processingRate));
    band.SetGain(GetParam(gainParam).Value());
  };
  setUp(*preEmphasis, kPreEmphasisFreq, kPreEmphasisGain);
  setUp(*deEmphasis, kDeEmphasisFreq, kDeEmphasisGain);
}

// Parameters 19 to 23, with the frequency and gain links; thread of the change.
void BrelvoZilk::ApplyEmphasisChange(int index, int source) {
  switch (index) {
    case kPreEmphasisFreq:
      RequestRedesign(kRedesignPreEmphasisFrequency);
      LinkDeEmphasisFrequency(source);
      break;
    case kPreEmphasisGain:
      RequestRedesign(kRedesignPreEmphasisGain);
      LinkDeEmphasisGain(source);
      break;
    case kDeEmphasisFreq:
      RequestRedesign(kRedesignDeEmphasisFrequency);
      break;
    case kDeEmphasisGain:
      RequestRedesign(kRedesignDeEmphasisGain);
      break;
    default:
      break;  // the link switch acts with the next change of 19 or 20
  }
}

// Audio thread at the start of a block, or a set-up thread while not processing: the values of the
// requested parameters as they are now.
void BrelvoZilk::SetEmphasisNow(unsigned what) noexcept {
  // The bands run at the processing rate the last reset gave them.
  const int rate = ProcessingRate();
  if ((what & kRedesignPreEmphasisFrequency) != 0)
    preEmphasis->SetFrequency(ShelfFrequency(GetParam(kPreEmphasisFreq).Value(), rate));
  if ((what & kRedesignPreEmphasisGain) != 0) preEmphasis->SetGain(GetParam(kPreEmphasisGain).Value());
  if ((what & kRedesignDeEmphasisFrequency) != 0)
    deEmphasis->SetFrequency(ShelfFrequency(GetParam(kDeEmphasisFreq).Value(), rate));
  if ((what & kRedesignDeEmphasisGain) != 0) deEmphasis->SetGain(GetParam(kDeEmphasisGain).Value());
}

// Only the page moves the de-emphasis frequency: host automation and restores set both on their own.
void BrelvoZilk::LinkDeEmphasisFrequency(int source) {
  if (source != kSourceEditor || !IsOn(GetParam(kLinkEmphasis).Value())) return;
  // Both frequencies share range and mapping: the same position is the same frequency.
  SetParamFromPlugin(kDeEmphasisFreq, std::clamp(GetParam(kPreEmphasisFreq).Normalised(), 0.0, 1.0));
  SendLinkedValueToPage(kDeEmphasisFreq, source);
}

void BrelvoZilk::LinkDeEmphasisGain(int source) {
  if (!IsOn(GetParam(kLinkEmphasis).Value())) return;
  // Both gains span -15 to 15 dB linearly: the mirrored position is the negated gain.
  SetParamFromPlugin(kDeEmphasisGain, 1.0 - std::clamp(GetParam(kPreEmphasisGain).Normalised(), 0.0, 1.0));
  SendLinkedValueToPage(kDeEmphasisGain, source);
}

// Audio thread, each oversampled slice; skipped while the band's gain entry in the snapshot is exactly 0
// (a NaN runs it). A band that ran goes on until its glide to 0 dB has ended: skipping it at once
// would drop its whole boost or cut in one sample, while the other band still glides.
void BrelvoZilk::RunEmphasisBand(FilterBand& band, int gainParam, int& glideLeft, double* const* channels,
                                 int frames) noexcept {
  if (snapshot.Load(gainParam) != 0.0) {
    glideLeft = FilterBandKinds::kTransitionLength;
  } else if (glideLeft > 0) {
    glideLeft -= std::min(glideLeft, frames);
  } else {
    return;
  }
  band.Process(channels, frames);
}

void BrelvoZilk::PreEmphasis(double* const* channels, int frames) noexcept {
  RunEmphasisBand(*preEmphasis, kPreEmphasisGain, preEmphasisGlideLeft, channels, frames);
}

void BrelvoZilk::DeEmphasis(double* const* channels, int frames) noexcept {
  RunEmphasisBand(*deEmphasis, kDeEmphasisGain, deEmphasisGlideLeft, channels, frames);
}

}  // namespace brelvo
