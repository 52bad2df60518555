#include "wirax-store/core/memory/WdoIOBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"

WdoIOBuffer::WdoIOBuffer(int64_t capacity, int32_t state, std::shared_ptr<WdoOptions> options)
    : capacity_(capacity), state_(state), options_(std::move(options)), data_(std::make_shared<std::string>()) {
    data_->reserve(static_cast<size_t>(capacity));
}

std::string WdoIOBuffer::spillPath() const {
    return options_ ? options_->getString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, "") : std::string();
}

int64_t WdoIOBuffer::write(std::shared_ptr<WdoHandleCtx>& ctx, const char* data, int64_t n) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!data_) {
        ctx->setError(WdoCode::InternalError, "page is null");
        return -1;
    }
    const int64_t remaining = capacity_ - static_cast<int64_t>(data_->size());
    if (n < 0 || n > remaining) {
        LOG(ERROR) << "Write length " << n << " exceeds remaining buffer size " << remaining;
        ctx->setError(WdoCode::InvalidArgument, "Writing to buffer exceeds boundary");
        return -1;
    }
    data_->append(data, static_cast<size_t>(n));
    return n;
}

void WdoIOBuffer::recoveryFromLocal(std::shared_ptr<WdoHandleCtx>& ctx) {
    const std::string path = spillPath();
    std::lock_guard<std::mutex> guard(mutex_);
    if (path.empty()) {
        ctx->setError(WdoCode::InternalError, "no local file to recover the page from");
        return;
    }
    const int fd = WcomFileUtil::openRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        ctx->setError(WdoCode::InternalError, std::make_shared<std::string>("Cannot open spilled page " + path));
        return;
    }
    auto bytes = std::make_shared<std::string>();
    bytes->reserve(static_cast<size_t>(capacity_));
    char chunk[65536];
    bool failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || static_cast<int64_t>(bytes->size()) + got > capacity_) {
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        bytes->append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    if (failed) {
        ctx->setError(WdoCode::InternalError, std::make_shared<std::string>("Cannot read spilled page " + path));
        return;
    }
    ::unlink(path.c_str());
    data_ = std::move(bytes);
}

bool WdoIOBuffer::spillToLocal(std::shared_ptr<WdoHandleCtx>& ctx) {
    const std::string path = spillPath();
    std::lock_guard<std::mutex> guard(mutex_);
    if (!data_ || path.empty()) {
        return false;
    }
    const int fd = WcomFileUtil::openRegularFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ctx->setError(WdoCode::InternalError, std::make_shared<std::string>("Cannot spill page to " + path));
        return false;
    }
    const ssize_t written = WcomFileUtil::writeFile(fd, data_->data(), data_->size());
    ::close(fd);
    if (written != static_cast<ssize_t>(data_->size())) {
        ::unlink(path.c_str());
        ctx->setError(WdoCode::InternalError, std::make_shared<std::string>("Cannot spill page to " + path));
        return false;
    }
    data_.reset();
    return true;
}

std::shared_ptr<std::string> WdoIOBuffer::getPageData(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!data_) {
        ctx->setError(WdoCode::InternalError, "pageData is null");
    }
    return data_;
}

int32_t WdoIOBuffer::getState() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return state_;
}

void WdoIOBuffer::setState(int32_t state) {
    std::lock_guard<std::mutex> guard(mutex_);
    state_ = state;
}
