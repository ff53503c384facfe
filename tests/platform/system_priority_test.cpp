#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/headless/headless.hpp"
#include "platform/system/priority.hpp"

namespace plat {
namespace {

using ::testing::ElementsAre;

TEST(PriorityTest, RequestsAreRecordedAndTheLastOneIsReported) {
    headless::Reset();
    EXPECT_EQ(GetProcessPriority(), PriorityClass::Normal);
    EXPECT_EQ(GetThreadPriority(), ThreadPriority::Normal);
    // Only requests that leave this test process as it is: Normal and a
    // refused raise.
    SetProcessPriority(PriorityClass::High);
    SetProcessPriority(PriorityClass::Normal);
    SetThreadPriority(ThreadPriority::Highest);
    SetThreadPriority(ThreadPriority::Normal);
    EXPECT_EQ(GetProcessPriority(), PriorityClass::Normal);
    EXPECT_EQ(GetThreadPriority(), ThreadPriority::Normal);
    EXPECT_THAT(headless::Recorded().processPriorities, ElementsAre(PriorityClass::High, PriorityClass::Normal));
    EXPECT_THAT(headless::Recorded().threadPriorities, ElementsAre(ThreadPriority::Highest, ThreadPriority::Normal));
    headless::Reset();
    EXPECT_TRUE(headless::Recorded().processPriorities.empty());
}

// Idle cannot be undone without privileges, so it is tried in a child process.
TEST(PriorityTest, IdleLowersTheProcessAndTheThreadAndARefusedRaiseIsSilent) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        SetProcessPriority(PriorityClass::Idle);
        SetThreadPriority(ThreadPriority::Idle);
        errno = 0;
        if (getpriority(PRIO_PROCESS, 0) != 19) failures |= 1;
        if (sched_getscheduler(0) != SCHED_IDLE) failures |= 2;
        SetProcessPriority(PriorityClass::High);  // usually refused: must not abort
        SetThreadPriority(ThreadPriority::TimeCritical);
        if (GetProcessPriority() != PriorityClass::High) failures |= 4;
        if (GetThreadPriority() != ThreadPriority::TimeCritical) failures |= 8;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 nice, 2 policy, 4/8 recorded request";
}

// The saver raises and restores the class on every frame: only requests
// that can change the nice value reach the system, and a refused lowering is
// not asked again. Run in a child, as Idle cannot be undone.
TEST(PriorityTest, OnlyRequestsThatCanChangeTheNiceValueReachTheSystem) {
    errno = 0;
    if (getpriority(PRIO_PROCESS, 0) != 0 || errno != 0) GTEST_SKIP() << "the counts below start from nice 0";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        headless::Reset();
        // As an ordinary user, when the tests run as root.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(64);
        int failures = 0;
        auto tried = [] { return headless::Recorded().niceChangesTried; };
        SetProcessPriority(PriorityClass::High);
        const bool privileged = getpriority(PRIO_PROCESS, 0) == -10;
        for (int frame = 0; frame < 10; ++frame) {
            SetProcessPriority(PriorityClass::Normal);
            SetProcessPriority(PriorityClass::High);
        }
        SetProcessPriority(PriorityClass::Normal);
        if (tried() != (privileged ? 22 : 1)) failures |= 1;
        if (getpriority(PRIO_PROCESS, 0) != 0) failures |= 2;
        SetProcessPriority(PriorityClass::Normal);  // already so
        if (tried() != (privileged ? 22 : 1)) failures |= 4;
        // Down to Idle, then frames asking for High and Normal again.
        SetProcessPriority(PriorityClass::Idle);
        for (int frame = 0; frame < 10; ++frame) {
            SetProcessPriority(PriorityClass::High);
            SetProcessPriority(PriorityClass::Idle);
        }
        SetProcessPriority(PriorityClass::Normal);
        SetProcessPriority(PriorityClass::Normal);
        if (!privileged && tried() != 3) failures |= 8;  // Idle, then one refused Normal
        if (!privileged && getpriority(PRIO_PROCESS, 0) != 19) failures |= 16;
        if (GetProcessPriority() != PriorityClass::Normal) failures |= 32;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1/4 calls of a frame, 2 nice back, 8/16 after Idle, 32 request";
}

}  // namespace
}  // namespace plat
