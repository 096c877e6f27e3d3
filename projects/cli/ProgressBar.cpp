/*
 * Draws the bar only when `show` is set and the stream is a terminal. It redraws the same line
 * after a carriage return, and only when the whole percentage changes. Finish, which the
 * destructor also calls, erases that line once and turns the bar off.
 */
#include "projects/cli/ProgressBar.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace brelvo {

ProgressBar::ProgressBar(std::FILE* stream_, long total_, bool show)
    : stream(stream_), total(total_ > 0 ? total_ : 1), active(show && isatty(fileno(stream_)) != 0)
{
}

ProgressBar::~ProgressBar()
{
    Finish();
}

void ProgressBar::Update(long done)
{
    if (!active)
        return;
    // The constructor turns a total of 0 or less into 1, so this never divides by zero. A `done`
    // beyond the total stays at 100%.
    const int percent = static_cast<int>(100 * std::min(done, total) / total);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kWidth - filled), '-');
    std::fprintf(stream, "\rrendering [%s] %3d%%", bar.c_str(), percent);
    std::fflush(stream);
}

void ProgressBar::Finish()
{
    if (!active)
        return;
    std::fprintf(stream, "\r\033[K");
    std::fflush(stream);
    active = false;
}

} // namespace brelvo
