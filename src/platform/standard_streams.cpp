#include "platform/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {
bool stdout_was_closed = false;
}

void standard_streams_make_safe() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == 1) stdout_was_closed = true;
        // open() takes the lowest free number, which is this one.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) close(opened);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}
bool standard_output_was_closed() { return stdout_was_closed; }
#else
// Windows gives a windowed program no standard streams and raises no SIGPIPE; the page has none.
void standard_streams_make_safe() {}
bool standard_output_was_closed() { return false; }
#endif

int standard_output_written(const char* program) {
    // ferror as well: an earlier write may have failed already and been forgotten by fflush.
    // Closed at start, it went to /dev/null: nothing arrived either.
    int error = EBADF;
    if (!standard_output_was_closed()) {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 1;
        error = errno;
    }
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(error));
    return 0;
}
