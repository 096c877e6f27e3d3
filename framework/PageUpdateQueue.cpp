#include "framework/PageUpdateQueue.h"

#include <algorithm>

namespace brelvo {

PageUpdateQueue::PageUpdateQueue(int nParams_)
    : nParams(std::max(0, nParams_)), nWords((nParams + 63) / 64),
      words(std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(nWords)))
{
}

void PageUpdateQueue::Push(int index) noexcept
{
    if (index < 0 || index >= nParams)
        return;
    // Release: the drain that sees the bit also sees the value stored before it.
    words[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_release);
}

bool PageUpdateQueue::Empty() const noexcept
{
    for (int w = 0; w < nWords; ++w)
        if (words[w].load(std::memory_order_relaxed) != 0)
            return false;
    return true;
}

} // namespace brelvo
