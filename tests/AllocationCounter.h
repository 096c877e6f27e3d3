#pragma once

// Replaces the global allocation functions so a test can count the heap calls made on its
// own thread, and make them fail. The replacements are defined here: include this header in
// one source file of a test executable only.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace brelvo::test {

namespace allocation_detail {
// Per thread: the calls to the allocation functions so far, and whether they fail.
inline thread_local long calls = 0;
inline thread_local bool failing = false;

inline void* Allocate(std::size_t size)
{
    ++calls;
    if (failing)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    ++calls;
    if (failing)
        throw std::bad_alloc();
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

inline void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
} // namespace allocation_detail

// Counts the allocations made on the calling thread while it runs: from construction on,
// except between Pause and Resume.
class AllocationCounter {
public:
    AllocationCounter() noexcept : start(allocation_detail::calls) {}

    void Pause() noexcept
    {
        if (running)
            counted += allocation_detail::calls - start;
        running = false;
    }

    void Resume() noexcept
    {
        if (!running)
            start = allocation_detail::calls;
        running = true;
    }

    long Count() const noexcept { return counted + (running ? allocation_detail::calls - start : 0); }

private:
    long start;
    long counted = 0;
    bool running = true;
};

// Makes every allocation on the calling thread throw std::bad_alloc while it is alive.
class OutOfMemory {
public:
    OutOfMemory() noexcept { allocation_detail::failing = true; }
    ~OutOfMemory() { allocation_detail::failing = false; }
    OutOfMemory(const OutOfMemory&) = delete;
    OutOfMemory& operator=(const OutOfMemory&) = delete;
};

} // namespace brelvo::test

// The replacements pair malloc with free; GCC cannot see that once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    return brelvo::test::allocation_detail::Allocate(size);
}
void* operator new[](std::size_t size)
{
    return brelvo::test::allocation_detail::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return brelvo::test::allocation_detail::AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return brelvo::test::allocation_detail::AllocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return brelvo::test::allocation_detail::AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return brelvo::test::allocation_detail::AllocateAligned(size, align);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
