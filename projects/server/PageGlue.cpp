/*
 * Builds the page served to the browser by filling the token, editor id and batch limit into the
 * glue's placeholders and inserting the glue into the plug-in's HTML. The glue keeps one message
 * request in flight at a time and puts a refused batch back at the front of its queue. It runs
 * each server-sent event as script. Once the editor is reported closed, the stream is refused or
 * the server stays unreachable, it covers the page and stops.
 */
#include "projects/server/PageGlue.h"

#include <algorithm>
#include <cctype>

namespace brelvo {

namespace {

// Messages go out in order, batched one per line while a request is in flight, so a fast drag
// never reorders them; a batch stays within the server's body limit, and one the server is too busy
// to take (503) goes again shortly. Script calls are evaluated in the page's global scope, one event each,
// until the editor closes.
constexpr std::string_view kGlue = R"(<script>
(() => {
  const query = "?token=@TOKEN@&editor=@EDITOR@";
  const maxBatch = @MAXBATCH@;
  const waiting = [];
  let sending = false;
  function send() {
    if (sending || waiting.length === 0) return;
    sending = true;
    let count = 0;
    for (let size = 0; count < waiting.length && (count === 0 || size + waiting[count].length < maxBatch); ++count)
      size += waiting[count].length + 1;
    const batch = waiting.splice(0, count);
    let again = 0;
    fetch("/messages" + query, { method: "POST", headers: { "Content-Type": "text/plain" },
                                  body: batch.join("\n"), keepalive: true })
      .then((response) => {
        if (response.status === 503) { waiting.unshift(...batch); again = 100; }
        if (response.status === 409) showClosed(); // another page took the editor over
      })
      .catch((error) => console.error("brelvozilk: message not delivered: " + error))
      .finally(() => { sending = false; if (again) setTimeout(send, again); else send(); });
  }
  window.IPlugSendMsg = (message) => { if (!closed) { waiting.push(JSON.stringify(message)); send(); } };
  // Once the editor is gone the page says so, sends nothing and runs nothing that answers later.
  let closed = false;
  let events = null;
  function stop() {
    closed = true;
    waiting.length = 0;
    events?.close();
  }
  function showClosed() {
    if (document.getElementById("editor-closed")) return;
    stop();
    const cover = document.createElement("div");
    cover.id = "editor-closed";
    cover.textContent = "This editor is closed.";
    cover.style.cssText = "position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;" +
      "justify-content:center;background:rgba(0,0,0,0.75);color:#fff;font:20px sans-serif";
    document.body.appendChild(cover);
  }
  // The plug-in's resize sets the web view's bounds: here the page's box, within the window.
  window.SetPageSize = (width, height) => {
    const root = document.documentElement.style;
    root.setProperty("--page-width", `min(100vw, ${width}px)`);
    root.setProperty("--page-height", `min(100vh, ${height}px)`);
  };
  // An editor, not a document: no browser menu on a right click.
  window.addEventListener("contextmenu", (event) => event.preventDefault());
  // A stream that broke (the browser's network process went, the connection dropped) is followed by a
  // fresh page, which opens the editor again, once the server answers; a server that is gone for good
  // means the editor is closed.
  function comeBack(tries) {
    setTimeout(() => {
      fetch(location.href, { method: "HEAD", cache: "no-store" })
        .then(() => location.reload(), () => { if (tries > 1) comeBack(tries - 1); else showClosed(); });
    }, 1000);
  }
  // The stream ends with a "closed" event when the editor closes or another page takes it over; a
  // refused stream (204 after a takeover) is not reopened either.
  window.addEventListener("load", () => {
    if (closed) return;
    events = new EventSource("/events" + query);
    events.onmessage = (event) => {
      if (closed) return;
      try { (0, eval)(event.data); } catch (error) { console.error(error); }
    };
    events.addEventListener("closed", showClosed);
    events.onerror = () => {
      if (closed) return;
      if (events.readyState === EventSource.CLOSED) {
        showClosed();
        return;
      }
      stop(); // nothing more goes out from this page
      comeBack(5);
    };
  });
})();
</script>
)";

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so text inside a replacement is never matched
    // again.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    // Each placeholder appears once in the glue, yet every occurrence would be filled.
    return text;
}

// Where the glue goes: before the page's first script, else at the end of its head, else first.
std::size_t GluePosition(std::string_view html)
{
    // The search runs on a lower-case copy so that "<SCRIPT" and "</HEAD" match too; lowering
    // moves no byte, so the index fits the original text.
    std::string lower(html);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t script = lower.find("<script");
    const std::size_t headEnd = lower.find("</head");
    // Example: in "<html><head><title>t</title></head><body><script>", "</head" comes first, so
    // the glue goes there, before the body's script. With neither tag present, both finds are npos
    // and the glue goes at 0.
    const std::size_t at = std::min(script, headEnd);
    return at == std::string::npos ? 0 : at;
}

} // namespace

std::string InjectPageGlue(std::string_view html, std::string_view token, std::uint64_t editorId)
{
    std::string glue = ReplaceAll(std::string(kGlue), "@TOKEN@", token);
    glue = ReplaceAll(std::move(glue), "@EDITOR@", std::to_string(editorId));
    // The glue's maxBatch becomes 65536 / 4 = 16384. It counts each message's length plus one for
    // its newline, and it always takes at least one message. For three messages of 6000
    // characters, the first two go together, since 6001 + 6000 is below 16384 but 12002 + 6000 is
    // not, and the third follows in a request of its own.
    glue = ReplaceAll(std::move(glue), "@MAXBATCH@", std::to_string(kMaxMessageBody / 4));
    const std::size_t at = GluePosition(html);
    std::string page;
    page.reserve(html.size() + glue.size() + 1);
    // The HTML before the position, then the glue, then the rest: nothing of the page is dropped
    // or changed.
    page.append(html.substr(0, at));
    page += glue;
    page.append(html.substr(at));
    return page;
}

} // namespace brelvo
