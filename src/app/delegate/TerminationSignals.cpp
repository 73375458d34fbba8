#include "app/delegate/TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end is all a handler may touch: writing one byte is safe in a signal handler.
int signalSockets[2] = {-1, -1};
struct sigaction previous[3];

void handleSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = saved;
}

} // namespace

const int TerminationSignals::handledSignals[3] = {SIGTERM, SIGHUP, SIGINT};

TerminationSignals::TerminationSignals(std::function<void(int)> request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{
    // Saving past a file-size limit must fail like a full disk and leave the old file whole.
    ::signal(SIGXFSZ, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    ::fcntl(signalSockets[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalSockets[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    for (int i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = handleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(handledSignals[i], &action, &previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(handledSignals[i], &previous[i], nullptr);
    delete m_notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignals::readPending()
{
    char byte = 0;
    while (::read(signalSockets[1], &byte, 1) == 1) {
        if (m_request)
            m_request(int(byte));
    }
}
