#include "Interruption.h"

#include "platform/SafeFile.h"

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace lustrava {

void endRunOnInterruption(std::function<void(int signal)> lastWords)
{
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    sigaddset(&endingSignals, SIGINT);
    sigaddset(&endingSignals, SIGTERM);
    // Threads made from here on inherit the mask, so only the watcher ever takes these endingSignals, in
    // ordinary code where it may lock and unlink rather than inside a handler.
    pthread_sigmask(SIG_BLOCK, &endingSignals, nullptr);
    try {
        std::thread([endingSignals, lastWords = std::move(lastWords)] {
            int signal = 0;
            while (sigwait(&endingSignals, &signal) != 0) { }
            if (lastWords)
                lastWords(signal);
            SafeFile::discardPendingTemporaries();
            ::_exit(128 + signal);
        }).detach();
    } catch (...) {
        // No thread to be had: the signals end the run as they would without us, temporaries left.
        pthread_sigmask(SIG_UNBLOCK, &endingSignals, nullptr);
    }
}

} // namespace lustrava
