#include "wfs-tools-nextarch/common/WfsCommandOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "wfs-tools-nextarch/common/WfsCmdRunnerBase.h"

namespace {

std::mutex outputMutex;
// The error of the first write to standard output that failed; 0 while none has.
int firstError = 0;

// Keeps the first failure; a write that failed without saying why is an I/O error.
void noteFailure(int error) {
    if (firstError == 0) {
        firstError = error != 0 ? error : EIO;
    }
}

// With the lock: whether the report is lost. A reader that left is not a failure of it.
bool failedLocked() { return firstError != 0 && firstError != EPIPE; }

}  // namespace

void WfsCommandOutput::holdStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, as those below it are open by now.
        const int held = ::open("/dev/null", O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool WfsCommandOutput::printLine(std::string_view text) {
    std::lock_guard<std::mutex> lock(outputMutex);
    if (firstError == 0) {
        // The stream writes through to the C library's standard output, whose flush makes
        // the write: the error number after it is the write's.
        errno = 0;
        std::cout << text << '\n';
        std::cout.flush();
        if (!std::cout) {
            noteFailure(errno);
        }
    }
    return !failedLocked();
}

std::shared_ptr<WfsStatus> WfsCommandOutput::failure() {
    std::lock_guard<std::mutex> lock(outputMutex);
    if (!failedLocked()) {
        return nullptr;
    }
    return WfsStatus::IOError(std::string("could not write to standard output: ") + std::strerror(firstError));
}

int WfsCommandOutput::finish(int exitStatus) {
    {
        std::lock_guard<std::mutex> lock(outputMutex);
        // Whatever another writer left buffered, or a stream that failed outside printLine.
        errno = 0;
        std::cout.flush();
        const bool streamFailed = !std::cout;
        const bool fileFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
        if (streamFailed || fileFailed) {
            noteFailure(errno);
        }
    }
    const auto failed = failure();
    if (!failed) {
        return exitStatus;
    }
    std::cerr << WfsCmdRunnerBase::errorLine(*failed) << std::endl;
    return 1;
}
