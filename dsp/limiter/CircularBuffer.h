#pragma once

// Not wired into the plug-in: only the limiter family uses it.

namespace brelvo {

// Base of the delay lines. Its one operation is a hook that does nothing here.
class CircularBuffer {
public:
    virtual void Update() {}
    virtual ~CircularBuffer() = default;
};

} // namespace brelvo
