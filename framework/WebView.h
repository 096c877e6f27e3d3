#pragma once
// The editor's web view as the plug-in base sees it; the editor glue provides the real one.

#include <string_view>

namespace brelvo {

class WebView {
public:
    virtual ~WebView() = default;
    // All three: UI thread.
    virtual void LoadHtml(std::string_view html) = 0;
    virtual void EvaluateScript(std::string_view script) = 0;
    virtual void Resize(int width, int height) = 0;
};

} // namespace brelvo
