#include "wfs-common-nextarch/core/io/WfsLocalFileOutputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "wfs-common-nextarch/ccapi/WfsConstant.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoOptions.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/memory/WdoIOBuffer.h"
#include "wirax-store/core/memory/WdoIOBufferService.h"

namespace {

const char* outputPathText(const std::shared_ptr<std::string>& path) { return path ? path->c_str() : kWcomNullText; }

bool endsWithDummySuffix(const std::shared_ptr<std::string>& path) {
    const std::string& suffix = WfsConstant::DATA_BLOCK_DUMMYFILE_SUFFIX;
    return path && path->size() >= suffix.size() &&
           path->compare(path->size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::shared_ptr<WdoOptions> pageOptions(int32_t state, const std::shared_ptr<std::string>& path) {
    auto options = std::make_shared<WdoOptions>();
    options->setInt32(WDO_IO_BUFFER_INIT_STATE, state);
    options->setString(WDO_IO_BUFFER_FLUSH_LOCAL_PATH, path ? *path : std::string());
    return options;
}

// Opens a local file for writing: never through a symbolic link, only a regular file (a
// FIFO or device planted at the name is refused instead of written to), created
// owner-only. Truncation happens after the checks, so nothing else is ever truncated.
FILE* openLocalForWrite(const std::string& path, bool update, int& err) {
    const int flags = update ? (O_RDWR | O_NOFOLLOW) : (O_WRONLY | O_CREAT | O_NOFOLLOW);
    const int fd = WcomFileUtil::openRegularFile(path.c_str(), flags, 0600);
    if (fd < 0) {
        err = errno;
        return nullptr;
    }
    if (!update && ::ftruncate(fd, 0) != 0) {
        err = errno;
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, update ? "r+b" : "wb");
    if (file == nullptr) {
        err = errno;
        ::close(fd);
    }
    return file;
}

}  // namespace

WfsLocalFileOutputStream::Impl::~Impl() {
    if (!closed) {
        if (!arrayFlag) {
            if (file != nullptr && ::fclose(file) != 0) {
                const int err = errno;
                LOG(WARNING) << "Failed to close stream " << outputPathText(path) << ", error " << err;
            }
            file = nullptr;
        } else if (!_bufferRef) {
            VLOG(99) << "No _bufferRef for ArrayBlock " << outputPathText(path);
        }
        closed = true;
    }
    _bufferRef.reset();
    path.reset();
}

int WfsLocalFileOutputStream::Impl::open(const std::shared_ptr<std::string>& newPath, bool update) {
    if (!closed) {
        // Taking the new path would make closeDelete remove a file this stream never wrote.
        if (newPath && path && *newPath == *path) {
            return 0;
        }
        LOG(WARNING) << "Stream is already open for " << outputPathText(path) << ", cannot open "
                     << outputPathText(newPath);
        return -1;
    }
    path = newPath;
    if (!newPath || newPath->empty()) {
        LOG(WARNING) << "File name is empty to open for write";
        return -1;
    }
    const char* mode = update ? "r+b" : "wb";
    int err = 0;
    file = openLocalForWrite(*newPath, update, err);
    if (file == nullptr) {
        LOG(WARNING) << "Cannot open file " << *newPath << " with mode " << mode << ", error " << err;
        return -1;
    }
    closed = false;
    return 0;
}

int WfsLocalFileOutputStream::Impl::write(const void* buffer, uint64_t count) {
    if (closed || file == nullptr) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    if (::fwrite(buffer, 1, count, file) < count) {
        LOG(WARNING) << "Cannot write file " << outputPathText(path) << ", error " << ::ferror(file);
        return -1;
    }
    return 0;
}

int WfsLocalFileOutputStream::Impl::openArray(const std::shared_ptr<std::string>& newPath, int64_t length) {
    if (!closed) {
        return 0;
    }
    path = newPath;
    capacity = length;
    arrayFlag = true;
    auto ctx = std::make_shared<WdoHandleCtx>();
    _bufferRef =
        WdoStoreCore::getInstance().getIOBufferService()->acquire(ctx, length, pageOptions(WdoPage::WRITE_OPEN, path));
    if (!_bufferRef) {
        LOG(WARNING) << "Failed to allocate buffer for blocklet arrayBlock " << outputPathText(path);
        return -1;
    }
    closed = false;
    return 0;
}

int WfsLocalFileOutputStream::Impl::writeArray(const void* buffer, uint64_t count) {
    if (!_bufferRef || closed) {
        VLOG(99) << "No _bufferRef for ArrayBlock " << outputPathText(path);
        return -1;
    }
    const int64_t room = capacity - arrayPosition;
    if (count > static_cast<uint64_t>(room < 0 ? 0 : room)) {
        // Storing only what fits would lose the rest of the caller's bytes unseen.
        LOG(WARNING) << "ArrayBlock only can write " << (room < 0 ? 0 : room) << "Bytes, less than " << count
                     << " Bytes";
        return -1;
    }
    const auto n = static_cast<int64_t>(count);
    const char* bytes = static_cast<const char*>(buffer);
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto service = WdoStoreCore::getInstance().getIOBufferService();
    int64_t written = _bufferRef->write(ctx, bytes, n);
    if (written < 0 && ctx->getStatus() && ctx->getStatus()->code == WdoCode::InternalError) {
        // The service spilled the page to the file at the path: bring it back, then append.
        ctx->clear();
        auto recovered = service->acquire(ctx, capacity, pageOptions(WdoPage::UPLOADING, path));
        _bufferRef = recovered;
        if (!recovered) {
            LOG(WARNING) << "Failed to allocate buffer for blocklet arrayBlock " << outputPathText(path);
            return -1;
        }
        recovered->recoveryFromLocal(ctx);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Failed to recover arrayBlock from " << outputPathText(path);
            return -1;
        }
        written = recovered->write(ctx, bytes, n);
    }
    if (written < 0 || !ctx->isOk()) {
        const auto message = ctx->getErrMsg();
        LOG(WARNING) << "ArrayBlock write failed, " << (message ? message->c_str() : kWcomNullText);
        return -1;
    }
    arrayPosition += n;
    arrayLength = arrayPosition;
    service->updateState(ctx, _bufferRef, WdoPage::WRITTEN, nullptr);
    return 0;
}

WfsLocalFileOutputStream::WfsLocalFileOutputStream() : impl_(std::make_shared<Impl>()) {}

int WfsLocalFileOutputStream::open(const std::shared_ptr<std::string>& path) { return impl_->open(path, false); }

int WfsLocalFileOutputStream::open(const std::shared_ptr<std::string>& path, int64_t length) {
    if (endsWithDummySuffix(path)) {
        arrayMode_ = true;
    }
    if (arrayMode_) {
        return impl_->openArray(path, length);
    }
    return open(path);
}

int WfsLocalFileOutputStream::openUpdate(const std::shared_ptr<std::string>& path, bool update) {
    return impl_->open(path, update);
}

int WfsLocalFileOutputStream::write(char c) { return write(&c, 1); }

int WfsLocalFileOutputStream::write(const void* buffer, uint64_t count) {
    return arrayMode_ ? impl_->writeArray(buffer, count) : impl_->write(buffer, count);
}

int WfsLocalFileOutputStream::writeBigEndian16(int16_t value) {
    const auto v = static_cast<uint16_t>(value);
    const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return write(bytes, sizeof(bytes));
}

int WfsLocalFileOutputStream::writeBigEndian32(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return write(bytes, sizeof(bytes));
}

int WfsLocalFileOutputStream::seekArray(int64_t offset) {
    if (!impl_->_bufferRef || impl_->closed) {
        VLOG(99) << "No _bufferRef for ArrayBlock " << outputPathText(impl_->path);
        return -1;
    }
    // The page only appends, so the one position a later write can honour is the end.
    if (offset != impl_->arrayLength) {
        LOG(WARNING) << "ArrayBlock " << outputPathText(impl_->path) << " cannot seek to " << offset
                     << ", it only appends at " << impl_->arrayLength;
        return -1;
    }
    impl_->arrayPosition = offset;
    return 0;
}

bool WfsLocalFileOutputStream::seekFile(int64_t offset) {
    return ::fseeko(impl_->file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int WfsLocalFileOutputStream::seek(int64_t offset) {
    if (arrayMode_) {
        return seekArray(offset);
    }
    if (impl_->closed || impl_->file == nullptr) {
        return -1;
    }
    if (!seekFile(offset)) {
        LOG(WARNING) << "Cannot seek file " << outputPathText(impl_->path) << "to " << offset << ", error "
                     << ::ferror(impl_->file);
        return -1;
    }
    return 0;
}

int WfsLocalFileOutputStream::flush() {
    if (arrayMode_) {
        return 0;
    }
    if (impl_->closed || impl_->file == nullptr) {
        return -1;
    }
    if (::fflush(impl_->file) != 0) {
        LOG(WARNING) << "Cannot flush file " << outputPathText(impl_->path) << ", error " << ::ferror(impl_->file);
        return -1;
    }
    return 0;
}

int64_t WfsLocalFileOutputStream::getPos() {
    if (arrayMode_) {
        return impl_->closed ? -1 : impl_->arrayPosition;
    }
    if (impl_->closed || impl_->file == nullptr) {
        return -1;
    }
    const off_t pos = ::ftello(impl_->file);
    if (pos < 0) {
        LOG(WARNING) << "Cannot getPos to file " << outputPathText(impl_->path) << ", error " << ::ferror(impl_->file);
        return -1;
    }
    return static_cast<int64_t>(pos);
}

int WfsLocalFileOutputStream::setPos(int64_t offset) {
    if (arrayMode_) {
        return seekArray(offset);
    }
    if (impl_->closed || impl_->file == nullptr) {
        return -1;
    }
    if (!seekFile(offset)) {
        LOG(WARNING) << "Cannot setPos to file " << outputPathText(impl_->path) << " " << offset << ", error "
                     << ::ferror(impl_->file);
        return -1;
    }
    return 0;
}

uint64_t WfsLocalFileOutputStream::getLength() const {
    return arrayMode_ ? static_cast<uint64_t>(impl_->arrayLength) : 0;
}

std::shared_ptr<WdoIOBuffer> WfsLocalFileOutputStream::getLocalFileOutputStreamBuffer() const {
    return arrayMode_ ? impl_->_bufferRef : nullptr;
}

int WfsLocalFileOutputStream::closeFile() {
    if (impl_->file != nullptr) {
        FILE* file = impl_->file;
        impl_->file = nullptr;
        if (::fclose(file) != 0) {
            const int err = errno;
            LOG(WARNING) << "Failed to close stream " << outputPathText(impl_->path) << ", error " << err;
            impl_->closed = true;
            return -1;
        }
    }
    impl_->closed = true;
    return 0;
}

int WfsLocalFileOutputStream::close() {
    if (arrayMode_) {
        if (!impl_->_bufferRef || impl_->closed) {
            VLOG(99) << "No _bufferRef for ArrayBlock " << outputPathText(impl_->path);
            return -1;
        }
        impl_->_bufferRef.reset();
        impl_->closed = true;
        return 0;
    }
    if (impl_->closed) {
        return -1;
    }
    return closeFile();
}

int WfsLocalFileOutputStream::closeDelete() {
    if (arrayMode_) {
        return close();
    }
    if (impl_->closed) {
        return -1;
    }
    if (closeFile() != 0) {
        return -1;
    }
    if (impl_->path) {
        WcomFileUtil::deleteFile(impl_->path->c_str());
    }
    return 0;
}
