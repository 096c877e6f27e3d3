/*
 * Checks that a ScopedFlushDenormals object flushes denormal results to zero while it lives, and
 * that its destructor restores whatever mode the caller had, also when two are nested. Both tests
 * skip where neither flush macro is defined.
 */
#include "plugin/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <limits>

namespace brelvo {
namespace {

// Kept out of the optimiser's reach so the multiplication happens at run time, under the current mode.
double Product(double a, double b)
{
    // Volatile copies stop the product from being folded at compile time.
    volatile double x = a;
    volatile double y = b;
    return x * y;
}

TEST(ScopedFlushDenormals, FlushesWhileAliveAndRestoresAfter)
{
#if !defined(BRELVO_FLUSH_SSE) && !defined(BRELVO_FLUSH_AARCH64)
    GTEST_SKIP() << "no flush mode on this processor";
#endif
    // Half the smallest normal double is a denormal, so the product shows which mode is active.
    const double tiny = std::numeric_limits<double>::min(); // smallest normal
    {
        const ScopedFlushDenormals flush;
        EXPECT_EQ(Product(tiny, 0.5), 0.0) << "a denormal result becomes 0";
    }
    EXPECT_EQ(Product(tiny, 0.5), tiny / 2) << "the caller's mode is back";
}

TEST(ScopedFlushDenormals, ACallerThatFlushesAlreadyKeepsFlushing)
{
#if !defined(BRELVO_FLUSH_SSE) && !defined(BRELVO_FLUSH_AARCH64)
    GTEST_SKIP() << "no flush mode on this processor";
#endif
    const double tiny = std::numeric_limits<double>::min();
    {
        const ScopedFlushDenormals outer;
        {
            const ScopedFlushDenormals inner;
            EXPECT_EQ(Product(tiny, 0.5), 0.0);
        }
        EXPECT_EQ(Product(tiny, 0.5), 0.0) << "the inner scope left the caller's flushing mode on";
    }
    EXPECT_EQ(Product(tiny, 0.5), tiny / 2);
}

} // namespace
} // namespace brelvo
