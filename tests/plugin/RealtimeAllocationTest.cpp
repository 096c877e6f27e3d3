// The audio thread never allocates: not for blocks of any size, not for host changes it delivers
// (every parameter, the oversampling choice included), not for resets and re-designs it applies.
// This executable replaces the global allocation functions to count calls made while counting is on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>

#include "PluginRig.h"

namespace {
thread_local bool counting = false;
thread_local long allocations = 0;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace brelvo {
namespace {

using test::PluginRig;
using test::RigOptions;

TEST(RealtimeAllocation, BlocksChangesAndReDesignsOnTheAudioThread) {
  for (HostFormat format : {HostFormat::Vst3, HostFormat::Aax}) {
    PluginRig rig({.format = format, .blockSize = 64});
    std::vector<std::vector<double>> buffers(2, std::vector<double>(10000));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    rig.host.SetProcessing(true);
    for (int k = 0; k < 300; ++k) {
      const int frames = k % 50 == 49 ? 10000 : 1 + static_cast<int>(random() % 4096);
      for (auto& channel : buffers)
        for (int i = 0; i < frames; ++i) channel[static_cast<std::size_t>(i)] = unit(random) - 0.5;
      double* pointers[] = {buffers[0].data(), buffers[1].data()};
      // Alternate factor changes with block size changes so the oversampler is re-prepared both ways.
      if (k % 7 == 0) rig.host.SetSampleRateAndBlockSize(k % 2 == 0 ? 44100 : 96000, frames);
      counting = true;
      rig.host.SetParamFromHost(k % kNumParams, unit(random));
      if (k % 5 == 0) rig.host.SetParamFromHost(kOversampling, (k / 5 % 4) / 3.0);
      rig.host.ProcessBlock(pointers, pointers, frames);
      counting = false;
    }
    EXPECT_EQ(allocations, 0) << (format == HostFormat::Aax ? "AAX, with block growth" : "VST3");
  }
}

}  // namespace
}  // namespace brelvo
