#pragma once
// Flushes denormal results and operands to zero while it lives, so filter memories decaying towards
// zero after a loud passage cost no more than any other sample. Restores the caller's mode.

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace brelvo {

class ScopedFlushDenormals {
 public:
#if defined(__SSE2__) || defined(_M_X64)
  ScopedFlushDenormals() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushToZero | kDenormalsAreZero); }
  ~ScopedFlushDenormals() { _mm_setcsr(saved); }

 private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved;
#elif defined(__aarch64__)
  ScopedFlushDenormals() noexcept {
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved));
    const unsigned long flushed = saved | kFlushToZero;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
  }
  ~ScopedFlushDenormals() { __asm__ __volatile__("msr fpcr, %0" : : "r"(saved)); }

 private:
  static constexpr unsigned long kFlushToZero = 1ul << 24;
  unsigned long saved;
#else
  ScopedFlushDenormals() noexcept = default;
#endif

  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;
};

}  // namespace brelvo
