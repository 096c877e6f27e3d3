/*
 * Resolves symlinks step by step and compares files by identity, falling back to resolved paths
 * when neither file exists.
 */
#include "projects/cli/FilePaths.h"

#include <sys/stat.h>

namespace brelvo {

namespace fs = std::filesystem;

fs::path FollowLinks(fs::path p)
{
    std::error_code ec;
    // Stops after 40 hops so a symlink loop ends; a relative target is taken from the link's
    // directory, so link /a/b to c gives /a/c.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    const bool aExists = stat(a.c_str(), &sa) == 0;
    const bool bExists = stat(b.c_str(), &sb) == 0;
    if (aExists || bExists)
        return aExists && bExists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::error_code ea;
    std::error_code eb;
    const fs::path ra = fs::weakly_canonical(FollowLinks(a), ea);
    const fs::path rb = fs::weakly_canonical(FollowLinks(b), eb);
    return !ea && !eb && ra == rb;
}

} // namespace brelvo
