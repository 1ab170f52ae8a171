/*
 * Forks a child process that takes the exclusive lock and then sleeps until it is killed. One byte
 * through a pipe tells the constructor how the attempt went, so the test goes on only afterwards.
 */
#include "another_desk.h"

#include "folder_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara::test {

ExclusiveAtAnotherDesk::ExclusiveAtAnotherDesk()
{
    int ready[2];
    if (::pipe(ready) != 0) {
        ADD_FAILURE() << "pipe: " << errno;
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        FolderLock lock;
        const char byte = lock.Lock(FolderLock::Level::Exclusive) ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1) {
            std::_Exit(2);
        }
        ::pause();
        std::_Exit(0);
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that dies before writing makes read return 0
    // instead of blocking.
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1) << "the other desk did not get the lock";
    ::close(ready[0]);
}

ExclusiveAtAnotherDesk::~ExclusiveAtAnotherDesk()
{
    Release();
}

void ExclusiveAtAnotherDesk::Release()
{
    // kill treats -1 and 0 as groups of processes, so neither may reach it.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace telvara::test
