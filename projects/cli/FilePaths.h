#pragma once
// Where a path leads, and whether two paths name one file, so that no output of the command lands on
// one of its inputs.

#include <filesystem>
#include <string>

namespace brelvo {

// Where a symlink leads, through any chain of them; the path itself when it is none.
std::filesystem::path FollowLinks(std::filesystem::path path);

// By device and inode when both exist (a symlink or a hard link leads to the same file), else by the
// paths with every symlink resolved (an output not yet written, and a second name for it).
bool SameFile(const std::string& a, const std::string& b);

} // namespace brelvo
