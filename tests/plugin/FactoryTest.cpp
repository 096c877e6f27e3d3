// The factory under failing allocations: this executable replaces the global allocation functions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "plugin/BrelvoZilk.h"

namespace {
// Allocations left before one fails; negative means none fails.
std::atomic<long> allocationsUntilFailure{-1};
} // namespace

// Kept out of line: inlined into callers, GCC takes malloc/free here for a mismatch with new/delete.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (allocationsUntilFailure.load() >= 0 && allocationsUntilFailure.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace brelvo {
namespace {

TEST(CreatePluginInstance, AFailedConstructionReleasesTheLockAndPassesTheExceptionOn)
{
    // Fail at every allocation the construction makes in turn; each time the next creation must succeed
    // (the lock was released) and the sanitizer build must see no leak.
    int failures = 0;
    for (long k = 0; k < 1000; ++k) {
        allocationsUntilFailure.store(k);
        bool threw = false;
        try {
            auto plugin = CreatePluginInstance({});
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        allocationsUntilFailure.store(-1);
        if (!threw)
            break;
        ++failures;
        ASSERT_NE(CreatePluginInstance({}), nullptr) << "creation after failure " << k;
    }
    EXPECT_GT(failures, 26) << "every parameter declaration allocates, so each was a failure point";
}

TEST(CreatePluginInstance, ConcurrentCreationGivesSeparateInstances)
{
    std::vector<std::unique_ptr<BrelvoZilk>> made(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < made.size(); ++i)
        threads.emplace_back([&made, i] { made[i] = CreatePluginInstance({}); });
    for (auto& t : threads)
        t.join();
    std::set<const BrelvoZilk*> distinct;
    for (const auto& p : made) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->NParams(), 26);
        distinct.insert(p.get());
    }
    EXPECT_EQ(distinct.size(), made.size());
}

} // namespace
} // namespace brelvo
