#pragma once
// Flushes denormal results and operands to zero while it lives, so filter memories decaying towards
// zero after a loud passage cost no more than any other sample. Restores the caller's mode.

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define BRELVO_FLUSH_SSE 1
#elif defined(__aarch64__)
#define BRELVO_FLUSH_AARCH64 1
#endif

namespace brelvo {

class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(BRELVO_FLUSH_SSE)
        saved = _mm_getcsr();
        // Many hosts flush already; loading the control register costs more than looking at it.
        if ((saved & kFlush) != kFlush)
            _mm_setcsr(saved | kFlush);
#elif defined(BRELVO_FLUSH_AARCH64)
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved));
        const unsigned long flushed = saved | (1ul << 24); // FZ
        __asm__ __volatile__("msr fpcr, %0" : : "r"(flushed));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(BRELVO_FLUSH_SSE)
        if ((saved & kFlush) != kFlush)
            _mm_setcsr(saved);
#elif defined(BRELVO_FLUSH_AARCH64)
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(BRELVO_FLUSH_SSE)
    static constexpr unsigned kFlush = 0x8040u; // flush-to-zero (bit 15) and denormals-are-zero (bit 6)
    unsigned saved = 0;
#elif defined(BRELVO_FLUSH_AARCH64)
    unsigned long saved = 0;
#endif
};

} // namespace brelvo
