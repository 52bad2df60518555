/*
 * Gives access to one pooled page through a weak reference, copying bytes in and out and refilling
 * the page from its spill file. Public operations take the buffer's mutex, then go through
 * lockPage, which pins the page, takes the page's own mutex and refuses a dropped page. That
 * order, buffer before page, has to be kept. Errors are put into the caller's context, and the
 * return value alone may not reveal them. Taking the data block out leaves a live page without
 * data, which later reads and writes report differently from a page that is gone.
 */
#include "wirax-store/core/memory/WdoIOBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

std::shared_ptr<std::string> recoveryMessage(const char* what, const std::string& path) {
    return std::make_shared<std::string>(std::string("recover from local file, ") + what + ", path " + path);
}

// One positioned read may return less than asked (above 2 GiB it always does).
bool readFully(int fd, char* dst, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, dst + done, static_cast<size_t>(size - done), done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken; a partial fill counts as failure. A size of 0 succeeds without any read.
        if (got <= 0) {
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace

WdoIOBuffer::WdoIOBuffer(const std::shared_ptr<WdoPage>& page, int64_t length, std::shared_ptr<WdoOptions> options,
                         std::weak_ptr<WdoIOBufferService> service)
    : page_(page), options_(std::move(options)), length_(length), service_(std::move(service)) {
    auto ctx = std::make_shared<WdoHandleCtx>();
    // Kept because the destructor needs the id when the page may be gone. If the page is already
    // dropped here the id stays 0, and the error goes into a context nobody reads.
    pageId_ = getPageId(ctx);
}

WdoIOBuffer::~WdoIOBuffer() {
    // A buffer made without a service, or one that outlives it, has nowhere to hand the page back
    // to.
    if (auto service = service_.lock()) {
        auto ctx = std::make_shared<WdoHandleCtx>();
        service->updateState(ctx, pageId_, WdoPage::RELEASED, nullptr);  // already dropped: nothing to do
    }
}

// The caller must already hold mutex_. The dropped flag is tested under the page's mutex because
// another holder can keep a dropped page's memory alive, so a successful weak lock does not prove
// the page is still in use.
WdoIOBuffer::HeldPage WdoIOBuffer::lockPage(std::shared_ptr<WdoHandleCtx>& ctx, const char* message) {
    HeldPage held;
    if (auto page = page_.lock()) {
        std::unique_lock<std::mutex> lock(page->mutex);
        if (!page->dropped) {
            // The page is declared before the lock in HeldPage, so the lock is destroyed first and
            // the mutex is released while its page still exists.
            held.page = std::move(page);
            held.lock = std::move(lock);
            return held;
        }
    }
    ctx->setError(WdoCode::InternalError, message);
    return held;
}

std::shared_ptr<WdoPage> WdoIOBuffer::getPage(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only the reference leaves this call; the page's mutex is released on return, so the caller
    // must lock it before touching the page's fields.
    return lockPage(ctx, "page is null when get buffer").page;
}

std::shared_ptr<WdoPageData> WdoIOBuffer::getPageData(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto page = lockPage(ctx, "page is null when get buffer");
    if (!page) {
        return nullptr;
    }
    // Null without an error in the context means that the page lives but its data was taken by
    // releasePageData.
    return page->data;
}

uint64_t WdoIOBuffer::getPageId(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null when get page id");
    return page ? page->id : 0;
}

int64_t WdoIOBuffer::getOffset(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null when get page state");
    if (!page) {
        // Position 0 is a valid one, so -1 marks a page that is gone.
        return -1;
    }
    return page->offset;
}

WdoPage::STATE WdoIOBuffer::getState(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null when get page state");
    if (!page) {
        // A gone page reads like one whose state is RELEASED; the error in the context tells the
        // two apart.
        return WdoPage::RELEASED;
    }
    return page->state;
}

void WdoIOBuffer::updateState(std::shared_ptr<WdoHandleCtx>& ctx, WdoPage::STATE state) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (const auto page = lockPage(ctx, "page is null when update page state")) {
        page->state = state;
    }
}

int64_t WdoIOBuffer::getLastActiveMs(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null when get last active ms");
    if (!page) {
        return 0;
    }
    return page->lastActiveMs;
}

void WdoIOBuffer::updateLastActiveMs(std::shared_ptr<WdoHandleCtx>& ctx, int64_t ms) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (const auto page = lockPage(ctx, "page is null when update last active ms")) {
        page->lastActiveMs = ms;
    }
}

std::shared_ptr<WdoPageData> WdoIOBuffer::releasePageData(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null when release buffer");
    if (!page) {
        return nullptr;
    }
    // The page stays alive with null data, so a later read or write returns 0 with "pageData is
    // null", not the -1 of a gone page.
    auto data = std::move(page->data);
    const auto service = service_.lock();
    // The service is called with both the buffer's and the page's mutex held. It gets the page's
    // size along with the block; without a service the block is returned as it is.
    return service ? service->takenData(std::move(data), page->size) : data;
}

WdoIOBuffer::HeldPage WdoIOBuffer::lockPageData(std::shared_ptr<WdoHandleCtx>& ctx, int64_t& refused) {
    auto page = lockPage(ctx, "page is null");
    // Preset for a gone page and for a block that is too short; only released data changes it to
    // 0.
    refused = -1;
    if (page && !page->data) {
        ctx->setError(WdoCode::InternalError, "pageData is null");
        refused = 0;
        return {};
    }
    // Read and write check their ranges against length_ alone, so the block must cover that
    // length: a block of 1024 bytes under a length_ of 4096 is refused.
    if (page && static_cast<int64_t>(page->data->size()) < length_) {
        ctx->setError(WdoCode::InternalError, "page data length not match");
        return {};
    }
    return page;
}

int64_t WdoIOBuffer::read(std::shared_ptr<WdoHandleCtx>& ctx, char* dst, int64_t len, int64_t offset) {
    std::lock_guard<std::mutex> guard(mutex_);
    int64_t refused = 0;
    const auto page = lockPageData(ctx, refused);
    if (!page) {
        return refused;
    }
    // An offset equal to the length is an error, not an end-of-data result of 0.
    if (offset < 0 || offset >= length_ || len < 0) {
        LOG(ERROR) << "read offset " << offset << " exceeds remaining buffer size " << length_;
        ctx->setError(WdoCode::InvalidArgument, "offset out of range");
        return -1;
    }
    // With a length of 100, an offset of 90 and len 20 this copies 10 bytes. The limit is the
    // buffer's length, not the write position, so a read can reach bytes no write has filled.
    const int64_t n = std::min(len, length_ - offset);
    std::memcpy(dst, page.page->data->data() + offset, static_cast<size_t>(n));
    return n;
}

int64_t WdoIOBuffer::write(std::shared_ptr<WdoHandleCtx>& ctx, const char* src, int64_t len) {
    std::lock_guard<std::mutex> guard(mutex_);
    int64_t refused = 0;
    const auto page = lockPageData(ctx, refused);
    if (!page) {
        return refused;
    }
    const int64_t pos = page->offset;
    // Comparing the remaining room with len avoids the overflow that pos + len could run into.
    // With a length of 100 and position 90, 10 bytes fit and move the position to 100, while 11
    // are refused whole.
    if (len < 0 || length_ - pos < len) {
        LOG(ERROR) << "Write length " << len << " exceeds remaining buffer size " << (length_ - pos);
        ctx->setError(WdoCode::InvalidArgument, "Writing to buffer exceeds boundary");
        return -1;
    }
    std::memcpy(page.page->data->data() + pos, src, static_cast<size_t>(len));
    page->offset = pos + len;
    return len;
}

// Needs a page that still has its data block, as the bytes are read into it and none is allocated
// here. Both mutexes stay held during the file work, so other operations on the page wait for the
// disk.
void WdoIOBuffer::recoveryFromLocal(std::shared_ptr<WdoHandleCtx>& ctx) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto page = lockPage(ctx, "page is null");
    if (!page) {
        return;
    }
    if (!page->data) {
        ctx->setError(WdoCode::InternalError, "pageData is null");
        return;
    }
    if (!page->options) {
        ctx->setError(WdoCode::InvalidArgument, "recover from local file, page options is null");
        return;
    }
    const std::string path = page->spillPath();
    if (path.empty()) {
        ctx->setError(WdoCode::InvalidArgument, "recover from local file, invalid local path");
        return;
    }
    struct stat before {};
    // lstat looks at the path itself, so a symbolic link fails the regular-file test instead of
    // being judged by its target.
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        ctx->setError(WdoCode::InternalError, recoveryMessage("get size failed", path));
        return;
    }
    const int fd = WcomFileUtil::openRegularFile(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        ctx->setError(WdoCode::InternalError,
                      std::make_shared<std::string>("recover from local file, open failed, path " + path + ", fd: -1"));
        return;
    }
    struct stat opened {};
    // Device and inode must match the earlier lstat; otherwise the path was switched to a
    // different file between the check and the open.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
        ::close(fd);
        ctx->setError(WdoCode::InternalError, recoveryMessage("get size failed", path));
        return;
    }
    // Only a file this process's user wrote, and that fits the page, is taken for its bytes.
    if (opened.st_uid != ::geteuid()) {
        ::close(fd);
        ctx->setError(WdoCode::InternalError, recoveryMessage("file owned by another user", path));
        return;
    }
    // Taken from the open descriptor, so the size belongs to the very file that is read.
    const int64_t size = opened.st_size;
    if (size > static_cast<int64_t>(page->data->size())) {
        ::close(fd);
        ctx->setError(WdoCode::InvalidArgument, recoveryMessage("file larger than the page", path));
        return;
    }
    if (!readFully(fd, page.page->data->data(), size)) {
        ::close(fd);
        ctx->setError(WdoCode::InternalError, recoveryMessage("read failed", path));
        return;
    }
    // Deleted only after every byte has been read, so a failed read leaves the spill file in place
    // for another attempt.
    if (::unlink(path.c_str()) != 0) {
        ::close(fd);
        ctx->setError(WdoCode::InternalError, recoveryMessage("delete failed", path));
        return;
    }
    if (::close(fd) != 0) {
        ctx->setError(WdoCode::InternalError, recoveryMessage("close failed", path));
        return;
    }
    // Moved last, so any failure above leaves the write position unchanged, although a failed read
    // may already have overwritten part of the block. Later writes append after the recovered
    // bytes.
    page->offset = size;
}
