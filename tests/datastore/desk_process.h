#pragma once

#include "datastore_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telvara::test {

// A desk in a process of its own that works until it calls pause, which tells the parent
// through a pipe that it is there and waits until it is let go; it then does the rest and
// ends with status 0, or with the code of a stop (the stop catcher of the test turns a stop
// into an exception in the child too).
class DeskProcess {
public:
    using Pause = std::function<void()>;
    explicit DeskProcess(const std::function<void(const Pause&)>& work)
    {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            ADD_FAILURE() << "pipe: " << errno;
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const Pause pause = [&] {
                const char byte = 1;
                if (::write(ready[1], &byte, 1) != 1) {
                    ::_exit(90);
                }
                char answer = 0;
                if (::read(go[0], &answer, 1) < 0) {
                    ::_exit(91);
                }
            };
            const std::optional<test::Stopped> stop = RunStopping([&] { work(pause); });
            ::_exit(stop ? (stop->code & 0x7f) | 0x80 : 0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        goFd_ = go[1];
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the paused desk did not get there";
        ::close(ready[0]);
    }
    ~DeskProcess()
    {
        if (pid_ > 0) {
            Finish();
        }
    }
    DeskProcess(const DeskProcess&) = delete;
    DeskProcess& operator=(const DeskProcess&) = delete;

    // Lets the desk go on, and waits until it has ended: its exit status.
    int Finish()
    {
        if (pid_ <= 0) {
            return status_;
        }
        // A byte, not only the end of the pipe: desks forked since hold its other end too.
        const char byte = 1;
        EXPECT_EQ(::write(goFd_, &byte, 1), 1);
        ::close(goFd_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        return status_;
    }
    pid_t Pid() const { return pid_; }
    // Ends the desk at once, wherever it is.
    void Kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(goFd_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int goFd_ = -1;
    int status_ = 0;
};

}  // namespace telvara::test
