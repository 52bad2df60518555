#include "wirax-base/core/WcomMaskedStreams.h"

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "wirax-base/core/WcomSecretMask.h"

namespace {

// Gathers a line and hands it on masked at its end, at a flush, or when it grows past a
// bound (a text without line breaks must not be held whole).
class WcomMaskingStreamBuf : public std::streambuf {
public:
    explicit WcomMaskingStreamBuf(std::streambuf* target) : target_(target) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.append(text, static_cast<size_t>(count));
        const auto lastBreak = pending_.rfind('\n');
        if (lastBreak != std::string::npos || pending_.size() >= kMaxPending) {
            const size_t upTo = lastBreak != std::string::npos ? lastBreak + 1 : pending_.size();
            if (!writeOut(upTo)) {
                return 0;
            }
        }
        return count;
    }

    int sync() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!writeOut(pending_.size())) {
            return -1;
        }
        return target_->pubsync();
    }

private:
    static constexpr size_t kMaxPending = 1 << 16;

    bool writeOut(size_t upTo) {
        const std::string shown = WcomSecretMask::maskHeld(std::string_view(pending_).substr(0, upTo));
        pending_.erase(0, upTo);
        const auto size = static_cast<std::streamsize>(shown.size());
        return target_->sputn(shown.data(), size) == size;
    }

    std::streambuf* target_;
    std::mutex mutex_;
    std::string pending_;
};

}  // namespace

void WcomMaskedStreams::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: the streams are written to until the very end of the process.
        std::cout.rdbuf(new WcomMaskingStreamBuf(std::cout.rdbuf()));
        std::cerr.rdbuf(new WcomMaskingStreamBuf(std::cerr.rdbuf()));
    });
}
