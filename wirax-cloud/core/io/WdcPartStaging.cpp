/*
 * Stages the parts of an object in local files or pooled IO buffers and reads their bytes back.
 * WdcBlockletWriter settles on one form in open, and its other calls branch on arrayBlock_; both
 * forms append at length_, which moves only after a whole write has succeeded. In the array form
 * the page's memory may be dropped between calls, so a lost page is handled in place: writeArray
 * and arrayBlockBytes rebuild a buffer from the file at the block's path, while readArray reads
 * that file through WdcBlockletReader. A writer is opened once, filled, then closed or
 * close-deleted.
 */
#include "wirax-cloud/core/io/WdcPartStaging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

// The path is null until open has stored one, and the log lines of an unopened block still need a
// text.
std::string stagingPathText(const std::shared_ptr<std::string>& path) { return path ? *path : std::string("<null>"); }

// The size is tested first because text.size() - n is unsigned and would wrap for a short text:
// against the 10 characters of ".dummyfile", a 4-character name is refused before compare runs.
bool stagingEndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string stagingStatusText(const std::shared_ptr<WdoHandleCtx>& ctx) {
    auto message = ctx->getErrMsg();
    return message ? *message : std::string("<null>");
}

// InternalError is read as "the page's memory was dropped". writeArray and readArray turn to the
// spill file on this code alone; another error is a plain failure.
bool stagingPageGone(const std::shared_ptr<WdoHandleCtx>& ctx) {
    return !ctx->isOk() && ctx->getStatus()->code == WdoCode::InternalError;
}

// The spill path goes into the buffer's own options, which is where arrayBlockBytes finds it later
// without having the writer at hand.
std::shared_ptr<WdoOptions> arrayPageOptions(WdoPage::STATE state, const std::string& spillPath) {
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, state);
    options->setString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, spillPath);
    return options;
}

// A buffer of `size` bytes rebuilt from the spill file that the IO buffer service wrote when
// it dropped the page; null (failure in ctx) when it cannot be had.
std::shared_ptr<WdoIOBuffer> recoverSpilledPage(std::shared_ptr<WdoHandleCtx>& ctx, int64_t size,
                                                const std::string& spillPath) {
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    // The new buffer is given the same spill path, because recoveryFromLocal takes no path of its
    // own and a second loss must be recoverable too.
    auto buffer = service->acquire(ctx, size, arrayPageOptions(WdoPage::UPLOADING, spillPath));
    if (!buffer) {
        // A missing buffer may come with a context that is still ok. An error is set so that
        // callers passing on its code and text do not report a success.
        if (ctx->isOk()) ctx->setError(WdoCode::MemoryNotEnough, "no IO buffer to recover the spilled page");
        return nullptr;
    }
    buffer->recoveryFromLocal(ctx);
    if (!ctx->isOk()) {
        LOG(WARNING) << "Failed to recover arrayBlock from " << spillPath;
        return nullptr;
    }
    return buffer;
}

}  // namespace

// The range is judged against the buffer's capacity first and against the bytes really written at
// the end. With a capacity of 100, offset 60 and length 50 are refused at once, since 60 is above
// 100 - 50.
std::shared_ptr<WdoPageData> wdcstaging::arrayBlockBytes(const std::shared_ptr<WdoIOBuffer>& buffer, int64_t offset,
                                                         int64_t length, std::shared_ptr<WdoIOBuffer>& recovered,
                                                         int32_t& code, std::string& message) {
    auto fail = [&](int32_t c, std::string m) -> std::shared_ptr<WdoPageData> {
        code = c;
        message = std::move(m);
        return nullptr;
    };
    if (!buffer) return fail(WdoCode::InternalError, "no buffer");
    // Checked before anything is read, without an addition that could overflow.
    if (offset < 0 || length < 0 || length > buffer->getLength() || offset > buffer->getLength() - length) {
        return fail(4116, "range " + std::to_string(offset) + "+" + std::to_string(length) + " outside a buffer of " +
                              std::to_string(buffer->getLength()));
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    std::shared_ptr<WdoIOBuffer> source = buffer;
    auto data = source->getPageData(ctx);
    if (!ctx->isOk() || !data) {
        // The page was spilled and dropped: its bytes are in the spill file.
        auto options = buffer->getOptions();
        const std::string spillPath = options ? options->getString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, "") : "";
        // Clears the failed page lookup, so that the checks below see only the outcome of the
        // rebuild.
        ctx->clear();
        recovered = recoverSpilledPage(ctx, buffer->getLength(), spillPath);
        if (!recovered) return fail(ctx->getStatus()->code, stagingStatusText(ctx));
        source = recovered;
        data = source->getPageData(ctx);
        if (!ctx->isOk() || !data) return fail(WdoCode::InternalError, "page of the recovered buffer is gone");
    }
    // getOffset tells how far the page was written, getLength only its capacity. With 40 of 100
    // bytes written, a request for 0+50 passes the range check above and fails here, as 40 < 50.
    // The sum cannot overflow, because that check bounds it by the capacity.
    const int64_t written = source->getOffset(ctx);
    if (!ctx->isOk() || written < offset + length || static_cast<int64_t>(data->size()) < offset + length) {
        return fail(4116, "the page holds " + std::to_string(written) + " bytes, the part needs " +
                              std::to_string(offset + length));
    }
    return data;
}

// Replaces byte by byte, so the length stays the same and a multi-byte UTF-8 character becomes
// several '_'. "a/b" and "a.b" both give "a_b", so the result does not identify a label uniquely.
std::string wdcstaging::safeFileLabel(const std::shared_ptr<std::string>& label) {
    if (!label || label->empty()) return "none";
    std::string out = *label;
    for (auto& c : out) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!safe) c = '_';
    }
    return out;
}

// Closes a disk block that is still open but leaves its file in place; removing the file is the
// work of closeDelete.
WdcBlockletWriter::~WdcBlockletWriter() {
    // An array block's memory goes back to the pool with the last holder of its buffer.
    if (arrayBlock_) return;
    if (usable() && WcomFileUtil::closeFile(fd_) != 0) {
        LOG(WARNING) << "Failed to close " << stagingPathText(path_);
    }
}

int32_t WdcBlockletWriter::open(std::shared_ptr<std::string> path, int64_t size) {
    // closed_ is tested as well as fd_, because close sets fd_ back to -1 and a used writer would
    // otherwise look new while length_ still held the old count. A failed open sets neither, so it
    // may be tried again.
    if (fd_ >= 0 || closed_) {
        LOG(WARNING) << "Blocklet writer of " << stagingPathText(path_) << " is opened once only";
        return -1;
    }
    path_ = std::move(path);
    if (!path_ || path_->empty()) {
        LOG(WARNING) << "Cannot open " << stagingPathText(path_);
        return -1;
    }
    if (arrayBlock_ || stagingEndsWith(*path_, kArrayBlockSuffix)) {
        arrayBlock_ = true;
        return openArray(size);
    }
    // A new file of our own: never an existing one, never through a link.
    fd_ = WcomFileUtil::openRegularFile(path_->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        // errno is saved before the log line is built, since the calls made for it may change
        // errno.
        const int err = errno;
        LOG(WARNING) << "Cannot open " << *path_ << ": " << std::strerror(err);
        return -1;
    }
    closed_ = false;
    return 0;
}

int32_t WdcBlockletWriter::openArray(int64_t size) {
    // Refused before anything is taken: the pool never holds a page larger than its capacity.
    const int64_t most = WdoIOBufferService::getBufferCapacity();
    if (size <= 0 || size > most) {
        LOG(WARNING) << "Failed to allocate buffer for blocklet arrayBlock " << *path_ << ": " << size
                     << " bytes, the IO buffers hold 1 to " << most;
        return -1;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto buffer = WdoStoreCore::getInstance().getIOBufferService()->acquire(
        ctx, size, arrayPageOptions(WdoPage::WRITE_OPEN, *path_));
    if (!buffer || !ctx->isOk()) {
        LOG(WARNING) << "Failed to allocate buffer for blocklet arrayBlock " << *path_
                     << (ctx->isOk() ? std::string() : ", " + stagingStatusText(ctx));
        return -1;
    }
    // The members change only once the buffer is in hand, so every refusal above leaves the block
    // unopened.
    buffer_ = std::move(buffer);
    capacity_ = size;
    // There is no descriptor behind this 0. Each method must branch on arrayBlock_ before it
    // touches fd_, or it would work on the process's standard input.
    fd_ = 0;
    closed_ = false;
    return 0;
}

int32_t WdcBlockletWriter::writeArray(const char* data, uint64_t len) {
    if (!buffer_ || !usable()) {
        VLOG(99) << "No _bufferRef for ArrayBlock " << stagingPathText(path_);
        return -1;
    }
    // Never negative, because length_ grows only by writes that fitted. With capacity 100 and 70
    // bytes stored there is room for 30, and a write of 31 is refused as a whole.
    const uint64_t room = static_cast<uint64_t>(capacity_ - length_);
    if (len > room || (len > 0 && data == nullptr)) {
        // Storing what fits would drop the rest of the caller's bytes unseen.
        LOG(WARNING) << "ArrayBlock only can write " << room << "Bytes, less than " << len << " Bytes";
        return -1;
    }
    const auto n = static_cast<int64_t>(len);
    auto ctx = std::make_shared<WdoHandleCtx>();
    int64_t written = buffer_->write(ctx, data, n);
    // Only a lost page is worth a second attempt, and there is just one: a failure of the repeated
    // write ends in the common check below.
    if (written < 0 && stagingPageGone(ctx)) {
        // The service spilled the page and dropped its memory: rebuild it, then append.
        ctx->clear();
        auto recovered = recoverSpilledPage(ctx, capacity_, *path_);
        if (!recovered) {
            LOG(WARNING) << "Failed to allocate buffer for blocklet arrayBlock " << *path_ << ", "
                         << stagingStatusText(ctx);
            return -1;
        }
        buffer_ = std::move(recovered);
        // The rebuilt page must hold exactly what was written before, or appending would
        // leave a hole or overwrite bytes.
        if (buffer_->getOffset(ctx) != length_ || !ctx->isOk()) {
            LOG(WARNING) << "Failed to recover arrayBlock from " << *path_ << ": it holds other than " << length_
                         << " bytes";
            return -1;
        }
        // Sends the whole run again. The first attempt stored nothing that counts, and the rebuilt
        // page is now known to end at length_.
        written = buffer_->write(ctx, data, n);
    }
    if (written != n || !ctx->isOk()) {
        LOG(WARNING) << "ArrayBlock write failed, " << stagingStatusText(ctx);
        return -1;
    }
    length_ += n;
    // Set after each successful append, because the buffer may have come in as WRITE_OPEN from
    // openArray or as UPLOADING from a rebuild.
    WdoStoreCore::getInstance().getIOBufferService()->updateState(ctx, buffer_, WdoPage::WRITTEN, nullptr);
    return 0;
}

int32_t WdcBlockletWriter::readArray(char* buf, int64_t offset, int64_t size) {
    if (!buffer_ || !usable()) {
        VLOG(99) << "No _bufferRef for ArrayBlock " << stagingPathText(path_);
        return -1;
    }
    // The limit is what was written, not the capacity: with 70 bytes stored, offset 60 and size 20
    // are refused because only 10 bytes follow.
    if (offset < 0 || size < 0 || (size > 0 && buf == nullptr) || offset > length_ || size > length_ - offset) {
        LOG(WARNING) << "ArrayBlock only can read " << (offset >= 0 && offset <= length_ ? length_ - offset : 0)
                     << "Bytes, less than " << size << " Bytes";
        return -1;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    const int64_t got = buffer_->read(ctx, buf, size, offset);
    if (got == size && ctx->isOk()) return 0;
    // A short read with a context that is still ok also ends here, since only a lost page leads to
    // the spill file.
    if (!stagingPageGone(ctx)) {
        LOG(WARNING) << "ArrayBlock read failed, " << stagingStatusText(ctx);
        return -1;
    }
    // Spilled: read the bytes straight from the spill file rather than taking memory again.
    WdcBlockletReader reader;
    if (reader.open(path_) != 0) {
        LOG(WARNING) << "Cannot readArray for open " << *path_;
        return -1;
    }
    const int64_t count = reader.read(buf, offset, static_cast<uint64_t>(size));
    reader.close();
    // The reader stops quietly at the end of the file, so a spill file that is too short shows up
    // only in this comparison.
    if (count != size) {
        LOG(WARNING) << "Failed to readArray " << size << " from current stream";
        return -1;
    }
    return 0;
}

int32_t WdcBlockletWriter::write(const char* data, uint64_t len) {
    if (arrayBlock_) return writeArray(data, len);
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    // Keeps length_ + len within int64_t, as file positions are computed from it. The subtraction
    // cannot overflow because length_ is never negative.
    if (len > static_cast<uint64_t>(INT64_MAX - length_) || (len > 0 && data == nullptr)) {
        LOG(WARNING) << "Cannot write " << *path_ << ": bad length " << len;
        return -1;
    }
    uint64_t done = 0;
    // Each round continues where the last one stopped: with length_ 100 and len 50, a first
    // transfer of 20 bytes is followed by one of 30 bytes at position 120.
    while (done < len) {
        const ssize_t n = WcomFileUtil::writeFile(fd_, data + done, length_ + static_cast<int64_t>(done),
                                                  static_cast<size_t>(len - done));
        if (n < 0 && errno == EINTR) continue;
        // A count of 0 is treated as a failure too, or the loop could spin without progress.
        // length_ has not moved yet, so the next write starts again at the same position.
        if (n <= 0) {
            LOG(WARNING) << "Cannot write " << *path_;
            return -1;
        }
        done += static_cast<uint64_t>(n);
    }
    length_ += static_cast<int64_t>(len);
    return 0;
}

int32_t WdcBlockletWriter::read(char* buf, int64_t offset, int64_t size) {
    if (arrayBlock_) return readArray(buf, offset, size);
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    if (offset < 0 || size < 0 || (size > 0 && buf == nullptr)) return -1;
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = WcomFileUtil::readFile(fd_, buf + done, offset + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        // Reaching the end of the file is a failure here, unlike in WdcBlockletReader::read, which
        // returns the shorter count.
        if (n <= 0) {
            LOG(WARNING) << "Failed to read " << size << " from current stream";
            return -1;
        }
        done += n;
    }
    return 0;
}

int32_t WdcBlockletWriter::flush() {
    // An array block has no file to sync, so there is nothing to do and nothing to fail.
    if (arrayBlock_) return 0;
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    return WcomFileUtil::syncFile(fd_);
}

// Leaves path_ and length_ as they are: closeDelete needs the path after closing, and getLength
// still answers for a closed block.
int32_t WdcBlockletWriter::close() {
    if (arrayBlock_) {
        if (!buffer_ || !usable()) {
            VLOG(99) << "No _bufferRef for ArrayBlock " << stagingPathText(path_);
            return 0;
        }
        // The memory lives on while another holder (the part's upload) keeps the buffer.
        buffer_.reset();
        fd_ = -1;
        closed_ = true;
        return 0;
    }
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return 0;
    }
    if (WcomFileUtil::closeFile(fd_) != 0) {
        LOG(WARNING) << "Failed to close " << *path_;
        return -1;
    }
    fd_ = -1;
    closed_ = true;
    return 0;
}

int32_t WdcBlockletWriter::closeDelete() {
    if (arrayBlock_) {
        // Noted before close makes usable() false. Without it, a repeated call would delete
        // whatever is at the path by then.
        const bool open = usable();
        close();
        // A spill file is only there when the service spilled the page; once the buffer is
        // gone nothing will read it again.
        if (open && path_) WcomFileUtil::deleteFile(path_->c_str());
        return 0;
    }
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return 0;
    }
    // The file is unlinked only after a successful close. From then on the block is not usable, so
    // a further call returns 0 early.
    if (close() != 0) return -1;
    if (WcomFileUtil::unlinkFile(path_->c_str()) != 0) {
        LOG(WARNING) << "Failed to unlink " << *path_;
        return -1;
    }
    return 0;
}

WdcBlockletReader::~WdcBlockletReader() { close(); }

int32_t WdcBlockletReader::open(std::shared_ptr<std::string> path) {
    // Lets one reader be used for several files in turn without leaking the earlier descriptor.
    close();
    if (!path) {
        LOG(WARNING) << "open cannot find file on local disk";
        errno = EINVAL;
        return -1;
    }
    fd_ = WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd_ < 0) {
        // errno is part of the result, so it is put back after logging, which may have changed it.
        const int err = errno;
        LOG(WARNING) << "open cannot open file " << *path;
        errno = err;
        return -1;
    }
    path_ = std::move(path);
    return 0;
}

int64_t WdcBlockletReader::read(char* buf, int64_t offset, uint64_t size) {
    // The size is capped at INT64_MAX because the count is returned as a signed number, where -1
    // is kept for errors.
    if (fd_ < 0 || offset < 0 || size > static_cast<uint64_t>(INT64_MAX) || (size > 0 && buf == nullptr)) return -1;
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = WcomFileUtil::readFile(fd_, buf + done, offset + static_cast<int64_t>(done),
                                                 static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            LOG(WARNING) << "Error read " << size << " bytes start at " << offset << " from file "
                         << stagingPathText(path_);
            return -1;
        }
        if (n == 0) break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

void WdcBlockletReader::close() {
    if (fd_ < 0) return;
    if (WcomFileUtil::closeFile(fd_) != 0) LOG(WARNING) << "Failed to close fd " << fd_ << " for reader";
    // Cleared even when closing failed: the system may already have given the number to another
    // file, which a second close would hit.
    fd_ = -1;
}
