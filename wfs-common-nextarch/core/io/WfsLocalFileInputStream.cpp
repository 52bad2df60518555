#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/io/WcomPositionedReader.h"

namespace {

const char* pathText(const std::shared_ptr<std::string>& path) { return path ? path->c_str() : kWcomNullText; }

// An open descriptor of a regular file as a range source; it closes the descriptor. The
// length is asked of the file each time, so a file that grows is read to its new end.
class LocalFileRange : public WcomRangeSource {
public:
    explicit LocalFileRange(int fd) : fd_(fd) {}
    ~LocalFileRange() override { WcomFileUtil::closeFile(fd_); }
    LocalFileRange(const LocalFileRange&) = delete;
    LocalFileRange& operator=(const LocalFileRange&) = delete;

    int64_t fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) override {
        int64_t placed = 0;
        while (placed < length) {
            const ssize_t got = ::pread(fd_, buffer + placed, static_cast<size_t>(length - placed),
                                        static_cast<off_t>(offset + placed));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // A file cut shorter after its length was taken gives 0: no bytes are made up.
                const std::string why = got < 0 ? std::strerror(errno) : "the file ended early";
                ctx->setError(WdoCode::IOError, std::make_shared<std::string>(why));
                break;
            }
            placed += got;
        }
        return placed;
    }
    int64_t length(std::shared_ptr<WdoHandleCtx>& ctx) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            ctx->setError(WdoCode::IOError, std::make_shared<std::string>(std::strerror(errno)));
            return -1;
        }
        return static_cast<int64_t>(st.st_size);
    }

private:
    const int fd_;
};

}  // namespace

WfsLocalFileInputStream::~WfsLocalFileInputStream() {
    close();
    path_.reset();
}

int WfsLocalFileInputStream::open(const std::shared_ptr<std::string>& path) {
    close();
    path_ = path;
    positionAtClose_ = 0;
    atEnd_ = false;
    int err = EINVAL;
    if (path) {
        const int fd = WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY);
        err = errno;
        if (fd >= 0) {
            reader_ = std::make_shared<WcomPositionedReader>(std::make_shared<LocalFileRange>(fd));
        }
    }
    if (!reader_) {
        LOG(WARNING) << "open"
                     << " cannot open file " << pathText(path) << ", error " << err;
        return -1;
    }
    return 0;
}

int WfsLocalFileInputStream::open(const std::shared_ptr<std::filesystem::path>& path) {
    if (!path) {
        LOG(INFO) << " WfsLocalFileInputStream constructor FilePath is nullptr";
        return -1;
    }
    auto text = std::make_shared<std::string>(path->string());
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        throw std::filesystem::filesystem_error("cannot query the status of a path", *path, ec);
    }
    if (ec || !std::filesystem::exists(status)) {
        LOG(INFO) << " WfsLocalFileInputStream constructor FilePath is not existing";
        return -1;
    }
    return open(text);
}

void WfsLocalFileInputStream::close() {
    if (reader_) {
        positionAtClose_ = reader_->tell();
    }
    reader_.reset();
}

bool WfsLocalFileInputStream::checkOpen() const {
    if (!reader_) {
        LOG(WARNING) << "Input stream has not been successfully opened";
        return false;
    }
    return true;
}

int64_t WfsLocalFileInputStream::getPos() const { return reader_ ? reader_->tell() : positionAtClose_; }

int64_t WfsLocalFileInputStream::read(void* buffer, uint64_t n) {
    if (!checkOpen()) {
        return -1;
    }
    // A count beyond the signed range reaches the reader as a negative length and is refused.
    const auto length = static_cast<int64_t>(n);
    auto ctx = std::make_shared<WdoHandleCtx>();
    const int64_t at = reader_->tell();
    int64_t placed = 0;
    if (reader_->readFully(ctx, at, length, static_cast<char*>(buffer), &placed) && reader_->seek(ctx, at + length)) {
        return length;
    }
    if (ctx->getStatus()->code == WdoCode::EndOfFile) {
        atEnd_ = true;
        LOG(WARNING) << "EOF reached for path " << pathText(path_) << ", request length " << n << ", result length "
                     << placed;
    } else {
        LOG(WARNING) << "Error read " << n << " bytes from file " << pathText(path_) << ", error "
                     << wcomOrNull(ctx->getStatus()->message);
    }
    return -1;
}

int64_t WfsLocalFileInputStream::read() {
    unsigned char byte = 0;
    return read(&byte, 1) == 1 ? byte : -1;
}

int WfsLocalFileInputStream::seekTo(int64_t offset) {
    if (!checkOpen()) {
        return -1;
    }
    if (offset == reader_->tell()) {
        return 0;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    if (!reader_->seek(ctx, offset)) {
        return -1;
    }
    atEnd_ = false;
    return 0;
}

int WfsLocalFileInputStream::skip(int64_t offset) {
    if (!checkOpen()) {
        return -1;
    }
    const int64_t at = reader_->tell();
    if ((offset > 0 && at > std::numeric_limits<int64_t>::max() - offset)) {
        return -1;
    }
    auto ctx = std::make_shared<WdoHandleCtx>();
    if (!reader_->seek(ctx, at + offset)) {
        return -1;
    }
    atEnd_ = false;
    return 0;
}

bool WfsLocalFileInputStream::eof() const { return !reader_ || atEnd_; }

int64_t WfsLocalFileInputStream::readline(std::shared_ptr<std::string>& out) {
    if (!checkOpen()) {
        return -1;
    }
    if (atEnd_) {
        LOG(INFO) << "EOF reached for path " << pathText(path_);
        out.reset();
        return 0;
    }
    constexpr int64_t kChunk = 4096;
    auto ctx = std::make_shared<WdoHandleCtx>();
    const int64_t start = reader_->tell();
    std::string line;
    char chunk[kChunk];
    for (;;) {
        const int64_t got = reader_->pread(ctx, start + static_cast<int64_t>(line.size()), kChunk, chunk);
        if (!ctx->isOk()) {
            LOG(WARNING) << "Error readline from file " << pathText(path_);
            return -1;
        }
        if (got < 0) {
            atEnd_ = true;
            break;
        }
        const char* newline = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<size_t>(got)));
        line.append(chunk, newline ? static_cast<size_t>(newline - chunk + 1) : static_cast<size_t>(got));
        if (newline) {
            break;
        }
    }
    if (line.empty()) {
        out.reset();
        return 0;
    }
    if (!reader_->seek(ctx, start + static_cast<int64_t>(line.size()))) {
        LOG(WARNING) << "Error readline from file " << pathText(path_);
        return -1;
    }
    out = std::make_shared<std::string>(std::move(line));
    return static_cast<int64_t>(out->size());
}
