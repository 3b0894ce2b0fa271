#include "platform/widgets/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace celvix {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};

// Shared with the signal handler, which may touch nothing else.
int gPipe[2] = {-1, -1};
std::atomic<int> gReceived{0};
// How many SIGTERM and SIGINT have come.
std::atomic<int> gInsisted{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, kSignals.size()> gPrevious{};

void OnSignal(int signalNumber) {
    // A session that ends sends its hang-up right beside its terminate (logind's SendSIGHUP), and
    // the two may arrive in either order: they are one request. Only a second terminate or
    // interrupt, someone insisting, ends the program at once.
    if (signalNumber != SIGHUP && gInsisted.fetch_add(1) > 0) {
        _exit(128 + signalNumber);
    }
    if (gReceived.fetch_add(1) > 0) {
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (gPipe[0] >= 0) {
        throw std::logic_error("termination signals are watched already");
    }
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        throw std::runtime_error("no pipe for the termination signals");
    }
    gReceived.store(0);
    gInsisted.store(0);
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &action, &gPrevious[i]);
    }
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], &gPrevious[i], nullptr);
    }
    delete notifier_;
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::Drain() {
    unsigned char byte = 0;
    while (read(gPipe[0], &byte, 1) == 1) {
        arrived_ = true;
        emit received(byte);
    }
}

}  // namespace celvix
