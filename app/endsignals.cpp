#include "endsignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wake[2] = {-1, -1};
constexpr int END_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void on_end_signal(int number)
{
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
        // From now on the signals do what they always do, so a second one
        // ends a program whose saving hangs.
        for (const int number : END_SIGNALS)
            std::signal(number, SIG_DFL);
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
