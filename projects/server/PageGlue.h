#pragma once
// The script the editor server puts into the editor page in place of a web view's glue: it defines
// IPlugSendMsg (messages to the plug-in by POST) and, once the page has loaded, evaluates the
// plug-in's script calls arriving as server-sent events.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelvo {

// The page with the glue as the first script in its head, before any of the page's own scripts.
// `token` and `editorId` go into the glue's request addresses.
std::string InjectPageGlue(std::string_view html, std::string_view token, std::uint64_t editorId);

// The largest request body the server reads. The glue's batches stay well within it (a quarter, in
// characters, so even text of three-byte characters fits), as does the browser's limit on requests
// that may outlive the page.
inline constexpr std::size_t kMaxMessageBody = 64 * 1024;

} // namespace brelvo
