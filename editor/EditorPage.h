#pragma once

#include <cstddef>

// The editor page as one base64 text (standard alphabet, "=" padding), generated from
// editor/page by editor/build.mjs at build time, so the plug-in always carries the current page.
namespace EditorPage {

extern const char kBase64[]; // zero-terminated, kBase64Length characters before the zero
extern const std::size_t kBase64Length;

} // namespace EditorPage
