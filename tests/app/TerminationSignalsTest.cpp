#include "app/TerminationSignals.h"

#include "tests/support/EventLoop.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ovento;

namespace {

class QuitCounter : public Window
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_QUIT)
            caught.push_back(int(wParam));
        return 0;
    }
    std::vector<int> caught;
};

// Whether the thread is in the read system call now, as the kernel reports it.
bool IsBlockedInRead(pid_t thread)
{
    QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!syscall.open(QIODevice::ReadOnly))
        return false;
    return syscall.readAll().split(' ').value(0).toLong() == SYS_read;
}

} // namespace

// A signal that arrives while another thread waits in a read lets that read go on: it does
// not fail with EINTR. The window is still told to end.
TEST(TerminationSignals, AReadTheSignalBreaksIntoGoesOnAndTheWindowIsToldToEnd)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer holds a signal back until the read it broke into returns";
#endif
    TerminationSignals::Catch();
    QuitCounter window;
    QObject context;
    TerminationSignals::EndOnSignal(&window, &context);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::atomic<pid_t> readerId = 0;
    ssize_t result = 0;
    std::thread reader([&] {
        readerId = pid_t(::syscall(SYS_gettid));
        char byte = 0;
        result = ::read(pipe[0], &byte, 1);
    });
    ASSERT_TRUE(test::WaitUntil([&] { return readerId != 0 && IsBlockedInRead(readerId); }));
    ASSERT_EQ(::pthread_kill(reader.native_handle(), SIGTERM), 0);
    EXPECT_TRUE(test::WaitUntil([&] { return window.caught.size() == 1; }));
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    reader.join();
    EXPECT_EQ(result, 1) << "the read failed instead of going on";
    EXPECT_EQ(window.caught, std::vector<int>{SIGTERM});
    ::close(pipe[0]);
    ::close(pipe[1]);
}
