#pragma once
// A one-line progress bar on a terminal, redrawn in place; silent when the stream is not a terminal.

#include <cstdio>

namespace brelvo {

class ProgressBar {
public:
    // `total` units of work; drawn on `stream` only when it is a terminal and `show` is true.
    ProgressBar(std::FILE* stream, long total, bool show);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(long done);
    // Clears the line so the next output starts clean.
    void Finish();

private:
    std::FILE* stream;
    long total;
    bool active;
    int lastPercent = -1;
};

} // namespace brelvo
