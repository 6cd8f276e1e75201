#include "platform/kit/process_start.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

bool OutputClosed = false;

} // namespace

bool PrepareProcess(int&, char**&)
{
    bool outputClosed = false;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, the lower ones being open by now.
        if (::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY) != descriptor)
            std::_Exit(2);
        outputClosed = outputClosed || descriptor == STDOUT_FILENO;
    }
    // A reader that goes away is a write error, which every writer handles, not a signal that
    // ends the process at a random point.
    std::signal(SIGPIPE, SIG_IGN);
    OutputClosed = outputClosed;
    return outputClosed;
}

bool StandardOutputClosed() { return OutputClosed; }

OutputFacts StandardOutputFacts()
{
    OutputFacts facts;
    facts.Terminal = ::isatty(STDOUT_FILENO) == 1;
    winsize size{};
    if (facts.Terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        facts.Columns = size.ws_col;
        facts.Rows = size.ws_row;
    }
    return facts;
}
