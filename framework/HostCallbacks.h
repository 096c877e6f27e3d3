#pragma once
// What a plug-in instance tells its host; a host adapter overrides what it forwards.

namespace brelvo {

class HostCallbacks {
public:
    virtual ~HostCallbacks() = default;
    // A parameter's value changed on the plug-in's side (a link, a restored state, the editor): thread of
    // that change, possibly audio, so no blocking.
    virtual void ParamChangedByPlugin(int /*index*/, double /*normalised*/) noexcept {}
    // The editor begins and ends a gesture on a parameter (the host groups its changes): UI thread.
    virtual void BeginParamGesture(int /*index*/) noexcept {}
    virtual void EndParamGesture(int /*index*/) noexcept {}
    // The reported latency changed: thread of the change.
    virtual void LatencyChanged(int /*samples*/) noexcept {}
    // The editor asks for a new window size: UI thread.
    virtual void EditorResizeRequested(int /*width*/, int /*height*/) noexcept {}
};

} // namespace brelvo
