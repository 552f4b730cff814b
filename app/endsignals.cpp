#include "endsignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wake[2] = {-1, -1};
constexpr int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
// Seconds after the first end signal during which the others are ignored: a
// session manager sends SIGTERM and then SIGHUP, and the second must not cut
// the save that the first started. After that, a signal ends a program whose
// save hangs.
constexpr long END_GRACE_SECONDS = 8;
// The monotonic second of the first end signal, plus one; 0 before it.
volatile std::sig_atomic_t first_end = 0;

long monotonic_seconds()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
    return static_cast<long>(now.tv_sec);
}

extern "C" void on_end_signal(int number)
{
    if (first_end != 0) {
        if (monotonic_seconds() + 1 - first_end < END_GRACE_SECONDS)
            return;
        // The grace is over: the signal does what it always does.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    first_end = static_cast<std::sig_atomic_t>(monotonic_seconds() + 1);
    const char byte = static_cast<char>(number);
    // Nothing can be done about a full socket here: a byte already waiting
    // wakes the loop all the same.
    [[maybe_unused]] const auto sent = ::write(wake[0], &byte, 1);
}

} // namespace

void watch_end_signals(QObject* owner, std::function<void()> handler)
{
    if (wake[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wake) != 0)
        return;
    auto* notifier = new QSocketNotifier(wake[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, handler = std::move(handler)] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(wake[1], &byte, 1);
        notifier->setEnabled(false);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = on_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : END_SIGNALS)
        ::sigaction(number, &action, nullptr);
}

#else

void watch_end_signals(QObject*, std::function<void()>) {}

#endif
