// The twenty designs as the filter band holds them: smoothed, one channel, 1024-sample
// glides, driven only through the abstract Filter interface by ParamId.

#include "AllocationCounter.h"
#include "filters/ButterworthDesigns.h"
#include "filters/RBJ.h"
#include "filters/SmoothedFilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Dsp;

// The form the band uses: one channel, direct form II, with a 1024-sample glide passed to the
// constructor, returned as the abstract Filter.
template <class Design>
std::unique_ptr<Filter> smoothed()
{
    return std::make_unique<SmoothedFilterDesign<Design, 1, DirectFormII>>(1024);
}

// The unsmoothed form of the same design, used as the reference for the settled response.
template <class Design>
std::unique_ptr<Filter> plain()
{
    return std::make_unique<FilterDesign<Design, 1, DirectFormII>>();
}

struct Entry {
    std::function<std::unique_ptr<Filter>()> make;
    // Builds the same design as make, but without smoothing.
    std::function<std::unique_ptr<Filter>()> makePlain;
    // Expected from getFilterKind. Kinds are shared, e.g. every low pass is 0.
    int kind;
    const char* name;
    // Which of ids 0..7 the design has: sample rate, frequency, Q, BW octaves, BW Hz, gain, slope, order.
    std::vector<int> ids;
    // Zero for RBJ designs, which have no order parameter. Otherwise it is the expected upper
    // bound of the order range.
    int maxOrder;
};

template <class Design>
Entry entry(int kind, const char* name, std::vector<int> ids, int maxOrder = 0)
{
    return {&smoothed<Design>, &plain<Design>, kind, name, std::move(ids), maxOrder};
}

std::vector<Entry> catalog()
{
    namespace R = RBJ::Design;
    namespace B = Butterworth::Design;
    // Twenty entries: eight RBJ designs and twelve Butterworth, in orders 1, 2, 3, 4 and 8 plus
    // two second-order shelves.
    return {
        entry<R::LowPass>(0, "RBJ Low Pass", {0, 1, 2}),
        entry<R::HighPass>(1, "RBJ High Pass", {0, 1, 2}),
        entry<R::BandPass2>(2, "RBJ Band Pass 2", {0, 1, 3}),
        entry<R::BandStop>(3, "RBJ Band Stop", {0, 1, 3}),
        entry<R::LowShelf>(4, "RBJ Low Shelf", {0, 1, 5, 6}),
        entry<R::HighShelf>(5, "RBJ High Shelf", {0, 1, 5, 6}),
        entry<R::BandShelf>(6, "RBJ Band Shelf", {0, 1, 3, 5}),
        entry<R::AllPass>(7, "RBJ All Pass", {0, 1, 2}),
        entry<B::LowPass<1>>(0, "Butterworth Low Pass", {0, 1, 7}, 1),
        entry<B::LowPass<2>>(0, "Butterworth Low Pass", {0, 1, 7}, 2),
        entry<B::LowPass<3>>(0, "Butterworth Low Pass", {0, 1, 7}, 3),
        entry<B::LowPass<4>>(0, "Butterworth Low Pass", {0, 1, 7}, 4),
        entry<B::LowPass<8>>(0, "Butterworth Low Pass", {0, 1, 7}, 8),
        entry<B::HighPass<1>>(1, "Butterworth High Pass", {0, 1, 7}, 1),
        entry<B::HighPass<2>>(1, "Butterworth High Pass", {0, 1, 7}, 2),
        entry<B::HighPass<3>>(1, "Butterworth High Pass", {0, 1, 7}, 3),
        entry<B::HighPass<4>>(1, "Butterworth High Pass", {0, 1, 7}, 4),
        entry<B::HighPass<8>>(1, "Butterworth High Pass", {0, 1, 7}, 8),
        entry<B::LowShelf<2>>(4, "Butterworth Low Shelf", {0, 1, 5, 7}, 2),
        entry<B::HighShelf<2>>(5, "Butterworth High Shelf", {0, 1, 5, 7}, 2),
    };
}

// Linear search, since each list holds at most four ids.
bool has(const std::vector<int>& ids, int id)
{
    for (int i : ids) {
        if (i == id)
            return true;
    }
    return false;
}

// Sanity check that the counter counts heap use while alive. A unique_ptr to a 16-element vector
// allocates at least twice, once for the vector object and once for its buffer.
TEST(DesignCatalog, TheAllocationCounterSeesTheHeap)
{
    brelvo::test::AllocationCounter counter;
    auto probe = std::make_unique<std::vector<double>>(16);
    // Pause stops counting, so the count read next covers only the allocations above.
    counter.Pause();
    EXPECT_GE(counter.Count(), 2) << "without this the zero counts below would prove nothing";
}

TEST(DesignCatalog, EachDesignAnswersItsKindNameAndParameters)
{
    for (const auto& e : catalog()) {
        const auto filter = e.make();
        SCOPED_TRACE(std::string(e.name) + " " + std::to_string(e.maxOrder));
        EXPECT_EQ(filter->getFilterKind(), e.kind);
        EXPECT_EQ(filter->getDesignName(), e.name);
        EXPECT_EQ(filter->getNumParams(), static_cast<int>(e.ids.size()));
        EXPECT_EQ(filter->getChannelCount(), 1);
        // Every id from 0 to 7 is checked both ways: the design must find the ids it has and
        // answer a negative index for the rest.
        for (int id = 0; id <= 7; ++id)
            EXPECT_EQ(filter->indexOfParamId(id) >= 0, has(e.ids, id)) << "id " << id;
        if (e.maxOrder > 0) {
            // The order range ends at the order given as template argument.
            EXPECT_EQ(filter->describeParam(filter->indexOfParamId(ParamId::Order)).rangeHigh, e.maxOrder);
        }
    }
}

// The band's sequence: defaults, then values by id, then blocks; no allocation after construction.
TEST(DesignCatalog, DrivenByIdTheDesignsSettleOnTheirTargetWithoutAllocating)
{
    const int blockSize = 256;
    std::vector<double> block(blockSize);
    double* channels[] = {block.data()};

    for (const auto& e : catalog()) {
        SCOPED_TRACE(std::string(e.name) + " " + std::to_string(e.maxOrder));
        const auto filter = e.make();
        // Collected before the counter starts, so only the set-up and filtering below are counted.
        const ParamSet defaults = filter->collectDefaultParams();

        // Counting starts after construction and default collection; every call from here to Pause
        // must stay off the heap.
        brelvo::test::AllocationCounter counter;
        filter->assignParams(defaults);
        filter->setParamById(ParamId::SampleRate, 96000);
        // Every id is set on every design, including ids it lacks and order 0 for RBJ designs.
        // Each design is expected to take only its own.
        filter->setParamById(ParamId::Order, e.maxOrder);
        filter->setParamById(ParamId::Frequency, 3000);
        filter->setParamById(ParamId::Q, 0.707);
        filter->setParamById(ParamId::BandwidthOctaves, 1.1422);
        filter->setParamById(ParamId::GainDb, -4.5);
        filter->setParamById(ParamId::ShelfSlope, 0.7);
        double peak = 0;
        // 8 blocks of 256 give 2048 samples, twice the 1024-sample glide, so smoothing has
        // finished by the last block.
        for (int b = 0; b < 8; ++b) {
            for (int i = 0; i < blockSize; ++i)
                block[static_cast<std::size_t>(i)] = std::sin(0.05 * (b * blockSize + i)) * ((i % 7) - 3) / 3.0;
            filter->filterBlock(blockSize, channels);
            for (double v : block) {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
            }
        }
        counter.Pause();
        EXPECT_EQ(counter.Count(), 0) << "set-ups and filtering must not touch the heap";
        // With inputs bounded by 1, outputs stay below 4 for all twenty designs.
        EXPECT_LT(peak, 4.0);

        // Settled: the response is that of the design set up directly from the final values.
        const auto reference = e.makePlain();
        // The smoothed filter's params are the final targets. Exact equality of responses means
        // the glide ends on exactly the directly set-up coefficients.
        reference->assignParams(filter->getParams());
        for (double f : {0.0, 0.01, 0.03125, 0.2, 0.45})
            EXPECT_EQ(filter->getResponse(f), reference->getResponse(f)) << f;

        EXPECT_EQ(filter->getParam(filter->indexOfParamId(ParamId::SampleRate)), 96000);
        EXPECT_EQ(filter->getParam(filter->indexOfParamId(ParamId::Frequency)), 3000);
    }
}

// 3 sets of 20 designs with 2 channels each make 120 filters.
TEST(DesignCatalog, AHundredAndTwentyDesignsLiveBehindOnePointerType)
{
    std::vector<std::unique_ptr<Filter>> designs;
    for (int set = 0; set < 3; ++set) {
        for (const auto& e : catalog()) {
            for (int channel = 0; channel < 2; ++channel) {
                designs.push_back(e.make());
                // Construction and defaults happen before the counter exists, since only the loop
                // below must avoid the heap.
                designs.back()->assignParams(designs.back()->collectDefaultParams());
            }
        }
    }
    EXPECT_EQ(designs.size(), 120u);
    std::vector<double> block(64, 0.1);
    double* channels[] = {block.data()};
    brelvo::test::AllocationCounter counter;
    for (auto& d : designs) {
        // Changing the sample rate makes each design set itself up again inside the counted span.
        d->setParamById(ParamId::SampleRate, 48000);
        d->filterBlock(64, channels);
    }
    counter.Pause();
    EXPECT_EQ(counter.Count(), 0);
    // Destroying through unique_ptr<Filter> reaches each design's own destructor only because
    // Filter's is virtual.
    designs.clear(); // through the virtual destructor
}

} // namespace
