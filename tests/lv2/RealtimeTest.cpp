// run() on the audio thread: with the allocation functions (and mutex locking) interposed in this
// executable, nothing may be called from inside a cycle, whatever the host does between cycles
// (controls, bypass, state restores).

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "lv2/LilvHost.h"
#include "lv2/TestSignal.h"
#include "plugin/Params.h"
#include "projects/lv2/Lv2Layout.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
std::atomic<long> locks{0};

void Count(std::atomic<long>& counter)
{
    if (counting.load(std::memory_order_relaxed))
        counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The C allocation functions, handed on to glibc's own (AddressSanitizer brings its own instead).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    Count(allocations);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    Count(allocations);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    Count(allocations);
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size)
{
    Count(allocations);
    return __libc_memalign(align, size);
}
void* memalign(std::size_t align, std::size_t size)
{
    Count(allocations);
    return __libc_memalign(align, size);
}
int posix_memalign(void** out, std::size_t align, std::size_t size)
{
    Count(allocations);
    void* p = __libc_memalign(align, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p)
{
    Count(allocations);
    __libc_free(p);
}
}
#endif

// The C++ allocation functions.
namespace {
void* New(std::size_t size)
{
    Count(allocations);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* NewAligned(std::size_t size, std::align_val_t align)
{
    Count(allocations);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void Delete(void* p) noexcept
{
    Count(allocations);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return New(size);
}
void* operator new[](std::size_t size)
{
    return New(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    Count(allocations);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    Count(allocations);
    return std::malloc(size != 0 ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return NewAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return NewAligned(size, align);
}
void operator delete(void* p) noexcept
{
    Delete(p);
}
void operator delete[](void* p) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Delete(p);
}

// Mutex locking, handed on to the next definition (looked up before any counting starts).
namespace {
using LockFunction = int (*)(pthread_mutex_t*);
LockFunction NextLock()
{
    static const auto next = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return next;
}
const LockFunction kResolvedEarly = NextLock();
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    Count(locks);
    return NextLock()(m);
}

namespace brelvo::lv2test {
namespace {

// Counts what the plug-in calls from inside run().
struct CycleCounter {
    long allocations = 0;
    long locks = 0;
    void Run(HostedInstance& inst, const std::vector<const float*>& in, const std::vector<float*>& out,
             std::uint32_t frames)
    {
        const long a = ::allocations.load();
        const long l = ::locks.load();
        counting.store(true);
        inst.Run(in, out, frames);
        counting.store(false);
        allocations += ::allocations.load() - a;
        locks += ::locks.load() - l;
    }
};

TEST(Realtime, CountingSeesWhatThePluginCalls)
{
    ASSERT_NE(kResolvedEarly, nullptr);
    LilvHost host;
    HostedInstance inst(host, kStereoUri, 48000, 512);
    const LV2_Descriptor* descriptor = lilv_instance_get_descriptor(inst.Instance());
    // Instantiation, called straight through the descriptor, runs nothing but the plug-in's own code.
    const LV2_Feature* const noFeatures[] = {nullptr};
    const long a = allocations.load();
    const long l = locks.load();
    counting.store(true);
    LV2_Handle handle = descriptor->instantiate(descriptor, 48000, "", noFeatures);
    counting.store(false);
    ASSERT_NE(handle, nullptr);
    descriptor->cleanup(handle);
    EXPECT_GT(allocations.load() - a, 0) << "the plug-in's allocations reach this executable's functions";
    EXPECT_GT(locks.load() - l, 0) << "and so do its mutex locks";
}

class RunCycles : public testing::TestWithParam<const char*> {};

TEST_P(RunCycles, NeitherAllocateNorLock)
{
    LilvHost host;
    HostedInstance inst(host, GetParam(), 48000, 512);
    const std::size_t frames = 4 * 1024;
    std::vector<std::vector<float>> in, out;
    for (int c = 0; c < inst.Channels(); ++c) {
        in.push_back(TestSignal(c, frames));
        out.emplace_back(frames, 0.0f);
    }
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (int c = 0; c < inst.Channels(); ++c) {
        ins.push_back(in[c].data());
        outs.push_back(out[c].data());
    }

    const std::string saved = inst.SaveStateText();
    CycleCounter counter;
    std::mt19937 rng(7);
    const float oversampling[] = {0, 1, 2, 0, 3, 2, 1, 0};
    int step = 0;
    // Block sizes up to twice the declared maximum (split), one frame, and empty cycles.
    for (const std::uint32_t block : {512u, 1u, 17u, 0u, 1024u, 64u, 4096u, 333u}) {
        // A restore (which makes the next cycle compare every control with the plug-in).
        inst.RestoreStateText(saved, block % 2 == 0);
        for (int cycle = 0; cycle < 8; ++cycle) {
            // The host's bypass, in and out while the fade runs.
            inst.SetPort(lv2::EnabledPort(inst.Channels()), static_cast<float>(rng() % 2));
            // Between cycles the host moves controls, including the oversampling choice and the links.
            inst.SetControl(brelvo::kOversampling, oversampling[step++ % 8]);
            for (int k = 0; k < 10; ++k) {
                const int param = static_cast<int>(rng() % brelvo::kNumParams);
                const float lo = inst.Minimum(param);
                const float hi = inst.Maximum(param);
                inst.SetControl(param, lo + (hi - lo) * static_cast<float>(rng() % 1000) / 999.0f);
            }
            counter.Run(inst, ins, outs, block);
        }
    }
    EXPECT_EQ(counter.allocations, 0) << "allocation functions called from run()";
    EXPECT_EQ(counter.locks, 0) << "mutexes locked from run()";
}

INSTANTIATE_TEST_SUITE_P(Lv2, RunCycles, testing::Values(kMonoUri, kStereoUri),
                         [](const auto& info) { return std::string(info.param == kMonoUri ? "Mono" : "Stereo"); });

} // namespace
} // namespace brelvo::lv2test
