#include "wirax-base/core/WcomWaitNotice.h"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomShownText.h"

namespace {

std::atomic<bool> waitNoticeToStandardError{false};

struct WaitNoticeSaid {
    std::mutex mutex;
    std::set<std::string> whats;
};

WaitNoticeSaid& waitNoticeSaid() {
    static WaitNoticeSaid said;
    return said;
}

// One write(2) per line, so lines of two threads never interleave.
void waitNoticeWrite(const std::string& line) {
    const std::string text = WcomSecretMask::maskHeld("WARN: " + line + "\n");
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void WcomWaitNotice::enableStandardError(bool enable) { waitNoticeToStandardError.store(enable); }

bool WcomWaitNotice::firstFailure(const std::string& what, const std::string& line) {
    {
        auto& said = waitNoticeSaid();
        std::lock_guard<std::mutex> lock(said.mutex);
        if (!said.whats.insert(what).second) {
            return false;
        }
    }
    // A quoted error page's line breaks would forge lines of their own, and its escape
    // sequences would reach the terminal.
    const std::string shown = WcomShownText::escapeControls(line);
    LOG(WARNING) << shown;
    // The program may be stopped while it waits: the line must not stay in a queue.
    if (auto logger = spdlog::default_logger()) {
        logger->flush();
    }
    if (waitNoticeToStandardError.load()) {
        waitNoticeWrite(shown);
    }
    return true;
}

void WcomWaitNotice::resetForTesting() {
    auto& said = waitNoticeSaid();
    std::lock_guard<std::mutex> lock(said.mutex);
    said.whats.clear();
}
