/*
 * Tests the Filter interface as FilterDesign presents it: errors from describeParam, collection of
 * defaults, lookup of positions by ParamId, and which changes rerun the design's set-up.
 * CountingDesign counts each setParams call and keeps the ParamSet it was given. CountingFilter
 * exposes the design held in m_mainDesign, so tests can see how often set-up ran and with what
 * values. make wraps any design in a one-channel DirectFormII FilterDesign behind a Filter
 * pointer.
 */
#include "filters/Filter.h"
#include "filters/ButterworthDesigns.h"
#include "filters/FilterDesign.h"
#include "filters/RBJ.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace Dsp;

// A design that records its set-ups, to see which Filter operations run one.
class CountingDesign : public RBJ::DesignBase {
public:
    // A low-shelf kind with four positions: sample rate, cutoff, gain and Q. It has no shelf slope
    // and no order.
    static constexpr int kFilterKind = FilterKind::LowShelf;
    static constexpr int kNumParams = 4;
    static const char* getName() noexcept { return "Counting"; }

    // Any index outside 0..3 goes to throwInvalidParamInfo instead of returning a description.
    static ParamInfo getParamInfo(int index)
    {
        switch (index) {
        case 0: return sampleRateParam();
        case 1: return cutoffFrequencyParam();
        case 2: return gainParam();
        case 3: return qParam();
        default: throwInvalidParamInfo();
        }
    }

    // Copies the whole set each time, so tests can tell whether one value or all of them were
    // applied.
    void setParams(const ParamSet& params) noexcept
    {
        ++setups;
        lastParams = params;
    }

    int setups = 0;
    ParamSet lastParams{};
};

class CountingFilter : public FilterDesign<CountingDesign, 1, DirectFormII> {
public:
    const CountingDesign& design() const { return m_mainDesign; }
};

template <class Design>
std::unique_ptr<Filter> make()
{
    return std::make_unique<FilterDesign<Design, 1, DirectFormII>>();
}

TEST(Filter, DescribeParamOutsideTheListRaisesTheLibrarysOneError)
{
    const std::unique_ptr<Filter> filters[] = {make<RBJ::Design::LowPass>(), make<RBJ::Design::HighShelf>(),
                                               make<Butterworth::Design::LowPass<4>>(),
                                               make<Butterworth::Design::LowShelf<2>>()};
    for (const auto& filter : filters) {
        // One index just past the end, one negative and one far beyond; each must raise the same
        // logic_error.
        for (int index : {filter->getNumParams(), -1, 100}) {
            SCOPED_TRACE(filter->getDesignName() + " index " + std::to_string(index));
            try {
                filter->describeParam(index);
                // Reached only if describeParam returned normally.
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "invalid usage of ParamInfo");
            }
        }
    }
}

TEST(Filter, CollectDefaultParamsFillsTheDesignsPositionsAndZeroesTheRest)
{
    struct Case {
        std::unique_ptr<Filter> filter;
        ParamSet expected;
    };
    // A ParamSet has eight slots. The design's defaults fill its own positions in its own order
    // and the rest stay 0. Butterworth designs put the order, default 1, at position 1, before the
    // frequency.
    const Case cases[] = {
        {make<RBJ::Design::HighShelf>(), {44100, 2000, -6, 1.0, 0, 0, 0, 0}},
        {make<RBJ::Design::LowPass>(), {44100, 2000, 1.0, 0, 0, 0, 0, 0}},
        {make<RBJ::Design::BandShelf>(), {44100, 2000, -6, 1.0, 0, 0, 0, 0}},
        {make<Butterworth::Design::HighPass<8>>(), {44100, 1, 2000, 0, 0, 0, 0, 0}},
        {make<Butterworth::Design::HighShelf<2>>(), {44100, 1, 2000, -6, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.filter->collectDefaultParams(), c.expected) << c.filter->getDesignName();
}

TEST(Filter, IndexOfParamIdFindsPositionsByMeaning)
{
    const auto shelf = make<RBJ::Design::LowShelf>();
    EXPECT_EQ(shelf->indexOfParamId(ParamId::SampleRate), 0);
    EXPECT_EQ(shelf->indexOfParamId(ParamId::Frequency), 1);
    EXPECT_EQ(shelf->indexOfParamId(ParamId::GainDb), 2);
    EXPECT_EQ(shelf->indexOfParamId(ParamId::ShelfSlope), 3);
    // -1 marks an id the design does not have.
    EXPECT_EQ(shelf->indexOfParamId(ParamId::Order), -1) << "RBJ designs have no order";
    EXPECT_EQ(shelf->indexOfParamId(ParamId::BandwidthHz), -1);

    const auto butterworth = make<Butterworth::Design::LowPass<3>>();
    EXPECT_EQ(butterworth->indexOfParamId(ParamId::Order), 1);
    EXPECT_EQ(butterworth->indexOfParamId(ParamId::Frequency), 2);
}

TEST(Filter, EveryParameterChangeRerunsTheWholeSetUp)
{
    CountingFilter filter;
    // One assignParams is one set-up.
    filter.assignParams({48000, 1000, 3, 0.5, 0, 0, 0, 0});
    EXPECT_EQ(filter.design().setups, 1);

    filter.setParamById(ParamId::GainDb, -9);
    EXPECT_EQ(filter.design().setups, 2);
    // The design gets the full set with only the gain replaced.
    EXPECT_EQ(filter.design().lastParams, (ParamSet{48000, 1000, -9, 0.5, 0, 0, 0, 0}))
        << "the whole set is applied, not the one value";
    EXPECT_EQ(filter.getParam(2), -9);

    filter.setParam(3, 2.0);
    EXPECT_EQ(filter.design().setups, 3);
    EXPECT_EQ(filter.design().lastParams[3], 2.0);
    EXPECT_EQ(filter.getParam(3), 2.0);

    filter.setParam(0, 96000);
    EXPECT_EQ(filter.design().lastParams[0], 96000);
}

TEST(Filter, ChangesADesignCannotTakeAreIgnoredWithoutASetUp)
{
    CountingFilter filter;
    filter.assignParams(filter.collectDefaultParams());
    const ParamSet before = filter.getParams();

    // Order and ShelfSlope are ids this design lacks, 99 matches no id, and positions 4, -1 and
    // 1000 are outside its four. None of these may run a set-up or change a value.
    filter.setParamById(ParamId::Order, 4);
    filter.setParamById(ParamId::ShelfSlope, 2);
    filter.setParamById(99, 2);
    filter.setParam(4, 1.0); // beyond the design's four positions
    filter.setParam(-1, 1.0);
    filter.setParam(1000, 1.0);

    EXPECT_EQ(filter.design().setups, 1);
    EXPECT_EQ(filter.getParams(), before);
    // Reading a position outside the design answers 0.
    EXPECT_EQ(filter.getParam(-1), 0.0);
    EXPECT_EQ(filter.getParam(8), 0.0);
}

TEST(Filter, ValuesAreNotClampedOnTheWayIn)
{
    CountingFilter filter;
    filter.assignParams(filter.collectDefaultParams());
    // 100 dB is far above the gain range of 24, yet it reaches the design unchanged.
    filter.setParamById(ParamId::GainDb, 100);
    EXPECT_EQ(filter.design().lastParams[2], 100);
}

TEST(Filter, AdoptParamsFromTakesSharedParametersClampedToThisDesign)
{
    auto source = make<RBJ::Design::LowPass>();
    // A low pass takes sample rate, cutoff and Q, so Q 20 sits above the 2^4 bound.
    source->assignParams({48000, 700, 20, 0, 0, 0, 0, 0});

    auto highPass = make<RBJ::Design::HighPass>();
    highPass->adoptParamsFrom(source.get());
    // Values are matched by id and clamped through the receiving design's ParamInfo, so Q 20
    // becomes 16.
    EXPECT_EQ(highPass->getParams(), (ParamSet{48000, 700, 16, 0, 0, 0, 0, 0})) << "Q 20 is clamped to 16";

    auto shelf = make<RBJ::Design::HighShelf>();
    shelf->adoptParamsFrom(source.get());
    // The shelf has no Q, so that value is dropped. Gain and slope, which the source lacks, take
    // the shelf's defaults of -6 and 1.0.
    EXPECT_EQ(shelf->getParams(), (ParamSet{48000, 700, -6, 1.0, 0, 0, 0, 0}))
        << "parameters the source lacks keep this design's defaults";

    CountingFilter counting;
    // A null source still assigns the defaults, in one set-up.
    counting.adoptParamsFrom(nullptr);
    EXPECT_EQ(counting.getParams(), counting.collectDefaultParams());
    EXPECT_EQ(counting.design().setups, 1) << "the defaults are applied also without a source";
}

} // namespace
