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

}  // namespace
}  // namespace plat
