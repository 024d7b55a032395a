#pragma once

#include <csignal>

// The signals that ask a command-line conversion to stop: an interrupt
// (Ctrl-C), a termination request, and a closed terminal. Each gets
// `handler`, except one that the caller of the program chose to ignore
// (nohup ignores SIGHUP, a shell's background job SIGINT), which stays
// ignored.
inline void catchStopSignals(void (*handler)(int))
{
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
}
