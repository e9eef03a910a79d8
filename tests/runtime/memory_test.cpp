// The memory a run may use: never more than the machine has, and a process limit
// (ulimit -d) lowers it.  The limit is set in a child process, so that the test
// process keeps its own.
#include "runtime/memory.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace torva {
namespace {

TEST(Memory, UsableIsTheLeastOfMachineAndLimits) {
    const double physical = physical_memory_bytes();
    ASSERT_GT(physical, 0.0);
    EXPECT_LE(usable_memory_bytes(), physical);
    EXPECT_GT(usable_memory_bytes(), 0.0);

#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own mappings count against the data limit: under it the
    // child's first allocation past the limit fails inside the sanitizer, not in the code.
    GTEST_SKIP() << "a data limit cannot be set under the address sanitizer";
#endif
    constexpr rlim_t kLimit = rlim_t{1} << 30;  // 1 GiB, below any machine the tests run on
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lim{};
        getrlimit(RLIMIT_DATA, &lim);
        lim.rlim_cur = lim.rlim_max == RLIM_INFINITY || lim.rlim_max > kLimit ? kLimit : lim.rlim_max;
        const double usable = setrlimit(RLIMIT_DATA, &lim) == 0 ? usable_memory_bytes() : -1.0;
        const ssize_t written = write(fds[1], &usable, sizeof usable);
        _exit(written == static_cast<ssize_t>(sizeof usable) ? 0 : 1);
    }
    close(fds[1]);
    double usable = 0.0;
    const ssize_t got = read(fds[0], &usable, sizeof usable);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof usable));
    EXPECT_GT(usable, 0.0);
    EXPECT_LE(usable, static_cast<double>(kLimit));
}

}  // namespace
}  // namespace torva
