#pragma once
// Message building by appending: GCC 12 reports false -Wrestrict overlaps for chains of string +.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace brelvo {

template <typename... Parts>
std::string Cat(const Parts&... parts)
{
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

inline std::string Quoted(std::string_view text)
{
    return Cat("\"", text, "\"");
}

// A file as messages name it: 'in.wav'.
inline std::string FileName(std::string_view path)
{
    return Cat("'", path, "'");
}

// An output as messages name it: 'out.wav', or standard output for "-".
inline std::string OutputName(std::string_view path)
{
    return path == "-" ? "standard output" : FileName(path);
}

// A system error in the command's words.
inline std::string SystemReason(int error)
{
    switch (error) {
    case ENOENT: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a folder";
    case ENOTDIR: return "a part of its path is not a folder";
    case ENOSPC: return "no space left on the device";
    case EROFS: return "the file system is read-only";
    case EBADF: return "it is not open";
    default: break;
    }
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace brelvo
