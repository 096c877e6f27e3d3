/*
 * Builds the designs a FilterBand holds for each kind from one table indexed by kind. Each row
 * gives a factory for the main design (the detector set uses the same one), a factory for the
 * complement design, and the order SetType gives. Every factory wraps its design class in a
 * SmoothedFilterDesign with Direct Form II state that fades over kFadeSeconds. Kinds outside 0..19
 * yield nullptr or order 0, so a caller must check the kind or the result.
 */
#include "dsp/band/FilterBandKinds.h"

#include "filters/ButterworthDesigns.h"
#include "filters/ChannelState.h"
#include "filters/RBJ.h"
#include "filters/SmoothedFilterDesign.h"

namespace brelvo::FilterBandKinds {

namespace {

namespace RbjDesign = Dsp::RBJ::Design;
namespace ButterDesign = Dsp::Butterworth::Design;

// Each call allocates a new design; the table holds pointers to these instantiations so a design
// can be chosen by kind at run time.
template <class DesignClass>
std::unique_ptr<Dsp::Filter> Make()
{
    return std::make_unique<Dsp::SmoothedFilterDesign<DesignClass, 1, Dsp::DirectFormII>>(kTransitionLength,
                                                                                          kFadeSeconds);
}

using Factory = std::unique_ptr<Dsp::Filter> (*)();

// The complement pairs each design with its opposite: low-pass with high-pass, band-pass with
// band-stop, and all-pass with itself.
struct KindEntry {
    Factory main;
    Factory complement;
    int order;
};

// One row per kind: the main/detector design, the complement design and the order SetType gives.
const KindEntry kKinds[kNumKinds] = {
    {&Make<RbjDesign::LowPass>, &Make<RbjDesign::HighPass>, 0},
    {&Make<ButterDesign::LowPass<1>>, &Make<ButterDesign::HighPass<1>>, 1},
    {&Make<ButterDesign::LowPass<2>>, &Make<ButterDesign::HighPass<2>>, 2},
    {&Make<ButterDesign::LowPass<3>>, &Make<ButterDesign::HighPass<3>>, 3},
    {&Make<ButterDesign::LowPass<4>>, &Make<ButterDesign::HighPass<4>>, 4},
    {&Make<RbjDesign::HighPass>, &Make<RbjDesign::LowPass>, 0},
    {&Make<ButterDesign::HighPass<1>>, &Make<ButterDesign::LowPass<1>>, 1},
    {&Make<ButterDesign::HighPass<2>>, &Make<ButterDesign::LowPass<2>>, 2},
    {&Make<ButterDesign::HighPass<3>>, &Make<ButterDesign::LowPass<3>>, 3},
    {&Make<ButterDesign::HighPass<4>>, &Make<ButterDesign::LowPass<4>>, 4},
    {&Make<RbjDesign::BandShelf>, &Make<RbjDesign::BandPass2>, 0},
    {&Make<RbjDesign::LowShelf>, &Make<RbjDesign::LowPass>, 0},
    // The Butterworth shelves keep their default order 1.
    {&Make<ButterDesign::LowShelf<2>>, &Make<ButterDesign::LowPass<2>>, 0},
    {&Make<RbjDesign::HighShelf>, &Make<RbjDesign::HighPass>, 0},
    {&Make<ButterDesign::HighShelf<2>>, &Make<ButterDesign::HighPass<2>>, 0},
    {&Make<RbjDesign::BandPass2>, &Make<RbjDesign::BandStop>, 0},
    {&Make<RbjDesign::BandStop>, &Make<RbjDesign::BandPass2>, 0},
    {&Make<ButterDesign::LowPass<8>>, &Make<ButterDesign::HighPass<8>>, 8},
    {&Make<ButterDesign::HighPass<8>>, &Make<ButterDesign::LowPass<8>>, 8},
    {&Make<RbjDesign::AllPass>, &Make<RbjDesign::AllPass>, 0},
};

} // namespace

std::unique_ptr<Dsp::Filter> MakeMainDesign(int kind)
{
    // The IsValid check keeps kinds outside 0..19 from indexing past the table.
    return IsValid(kind) ? kKinds[kind].main() : nullptr;
}

std::unique_ptr<Dsp::Filter> MakeComplementDesign(int kind)
{
    return IsValid(kind) ? kKinds[kind].complement() : nullptr;
}

int OrderOf(int kind) noexcept
{
    // ApplyOrders sends this value to all three sets of both channels, including the kinds whose
    // row gives 0.
    return IsValid(kind) ? kKinds[kind].order : 0;
}

} // namespace brelvo::FilterBandKinds
