#include "projects/server/PageGlue.h"

#include <algorithm>
#include <cctype>

namespace brelvo {

namespace {

// Messages go out in order, batched one per line while a request is in flight, so a fast drag
// never reorders them. Script calls are evaluated in the page's global scope, one event each.
constexpr std::string_view kGlue = R"(<script>
(() => {
  const query = "?token=@TOKEN@&editor=@EDITOR@";
  const waiting = [];
  let sending = false;
  function send() {
    if (sending || waiting.length === 0) return;
    sending = true;
    fetch("/messages" + query, { method: "POST", headers: { "Content-Type": "text/plain" },
                                  body: waiting.splice(0).join("\n"), keepalive: true })
      .catch((error) => console.error("brelvozilk: message not delivered: " + error))
      .finally(() => { sending = false; send(); });
  }
  window.IPlugSendMsg = (message) => { waiting.push(JSON.stringify(message)); send(); };
  // The plug-in's resize sets the web view's bounds: here the page's box, within the window.
  window.SetPageSize = (width, height) => {
    const root = document.documentElement.style;
    root.setProperty("--page-width", `min(100vw, ${width}px)`);
    root.setProperty("--page-height", `min(100vh, ${height}px)`);
  };
  // An editor, not a document: no browser menu on a right click.
  window.addEventListener("contextmenu", (event) => event.preventDefault());
  window.addEventListener("load", () => {
    const events = new EventSource("/events" + query);
    events.onmessage = (event) => {
      try { (0, eval)(event.data); } catch (error) { console.error(error); }
    };
  });
})();
</script>
)";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Where the glue goes: before the page's first script, else at the end of its head, else first.
std::size_t GluePosition(std::string_view html) {
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t script = lower.find("<script");
  const std::size_t headEnd = lower.find("</head");
  const std::size_t at = std::min(script, headEnd);
  return at == std::string::npos ? 0 : at;
}

}  // namespace

std::string InjectPageGlue(std::string_view html, std::string_view token, std::uint64_t editorId) {
  const std::string glue = ReplaceAll(ReplaceAll(std::string(kGlue), "@TOKEN@", token), "@EDITOR@",
                                      std::to_string(editorId));
  const std::size_t at = GluePosition(html);
  std::string page;
  page.reserve(html.size() + glue.size() + 1);
  page.append(html.substr(0, at));
  page += glue;
  page.append(html.substr(at));
  return page;
}

}  // namespace brelvo
