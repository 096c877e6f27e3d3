// The session token comes from the kernel's getrandom(2), whatever a user-space generator would use.
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "projects/server/EditorServer.h"

namespace {

// While armed, every getrandom() of this program is answered from here, `step` bytes at a time,
// after `interruptions` calls interrupted by a signal; otherwise the kernel answers.
struct FakeSource {
    bool armed = false;
    std::size_t step = 0;
    int interruptions = 0;
    unsigned char next = 0;
    int calls = 0;
} source;

} // namespace

extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned int flags)
{
    if (!source.armed)
        return syscall(SYS_getrandom, buffer, size, flags);
    ++source.calls;
    if (source.interruptions > 0) {
        --source.interruptions;
        errno = EINTR;
        return -1;
    }
    const std::size_t n = std::min(size, source.step);
    for (std::size_t i = 0; i < n; ++i)
        static_cast<unsigned char*>(buffer)[i] = source.next++;
    return static_cast<ssize_t>(n);
}

namespace brelvo {
namespace {

TEST(Token, ComesWhollyFromGetrandom)
{
    const struct {
        std::size_t step;
        int interruptions;
        const char* why;
    } cases[] = {
        {16, 0, "all at once"},
        {5, 0, "in short reads"},
        {16, 2, "after interruptions"},
    };
    for (const auto& c : cases) {
        source = {true, c.step, c.interruptions, 0, 0};
        const std::string token = MakeToken();
        const int calls = source.calls;
        source.armed = false;
        EXPECT_EQ(token, "000102030405060708090a0b0c0d0e0f") << c.why;
        EXPECT_GT(calls, 0) << c.why;
    }
    // Unarmed: 32 hex digits from the kernel, different each time.
    const std::string a = MakeToken();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, MakeToken());
}

} // namespace
} // namespace brelvo
