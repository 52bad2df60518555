#include "wfs-common-nextarch/core/io/WfsLocalFileInputStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomNullText.h"

namespace {

const char* pathText(const std::shared_ptr<std::string>& path) { return path ? path->c_str() : kWcomNullText; }

}  // namespace

WfsLocalFileInputStream::~WfsLocalFileInputStream() {
    close();
    path_.reset();
}

int WfsLocalFileInputStream::open(const std::shared_ptr<std::string>& path) {
    close();
    path_ = path;
    position_ = 0;
    int err = EINVAL;
    if (path) {
        const int fd = WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY);
        err = errno;
        if (fd >= 0) {
            file_ = ::fdopen(fd, "r");
            err = errno;
            if (file_ == nullptr) {
                ::close(fd);
            } else {
                descriptor_ = fd;
            }
        }
    }
    if (file_ == nullptr) {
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
    if (file_ != nullptr) {
        ::fclose(file_);
    }
    file_ = nullptr;
    descriptor_ = -1;
}

bool WfsLocalFileInputStream::checkOpen() const {
    if (file_ == nullptr) {
        LOG(WARNING) << "Input stream has not been successfully opened";
        return false;
    }
    return true;
}

int64_t WfsLocalFileInputStream::read(void* buffer, uint64_t n) {
    if (!checkOpen()) {
        return -1;
    }
    const size_t got = ::fread(buffer, 1, n, file_);
    if (::ferror(file_) != 0) {
        LOG(WARNING) << "Error read " << n << " bytes from file " << pathText(path_) << ", error " << ::ferror(file_);
        ::clearerr(file_);
        return -1;
    }
    if (got < n) {
        LOG(WARNING) << "EOF reached for path " << pathText(path_) << ", request length " << n << ", result length "
                     << got;
        return -1;
    }
    position_ += static_cast<int64_t>(got);
    return static_cast<int64_t>(got);
}

int64_t WfsLocalFileInputStream::read() {
    if (!checkOpen()) {
        return -1;
    }
    unsigned char byte = 0;
    const size_t got = ::fread(&byte, 1, 1, file_);
    if (::ferror(file_) != 0) {
        LOG(WARNING) << "Error read 1 bytes from file " << pathText(path_);
        ::clearerr(file_);
        return -1;
    }
    if (got < 1) {
        LOG(WARNING) << "EOF reached for path " << pathText(path_) << ", request length 1, result length " << got;
        return -1;
    }
    position_ += 1;
    return byte;
}

int WfsLocalFileInputStream::seekTo(int64_t offset) {
    if (!checkOpen()) {
        return -1;
    }
    if (offset == position_) {
        return 0;
    }
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
        return -1;
    }
    position_ = offset;
    return 0;
}

int WfsLocalFileInputStream::skip(int64_t offset) {
    if (!checkOpen()) {
        return -1;
    }
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_CUR) != 0) {
        return -1;
    }
    position_ += offset;
    return 0;
}

bool WfsLocalFileInputStream::eof() const { return file_ == nullptr || ::feof(file_) != 0; }

int64_t WfsLocalFileInputStream::readline(std::shared_ptr<std::string>& out) {
    if (!checkOpen()) {
        return -1;
    }
    if (::feof(file_) != 0) {
        LOG(INFO) << "EOF reached for path " << pathText(path_);
        out.reset();
        return 0;
    }
    char* line = nullptr;
    size_t capacity = 0;
    const ssize_t got = ::getline(&line, &capacity, file_);
    int64_t result;
    if (got > 0) {
        out = std::make_shared<std::string>(line, static_cast<size_t>(got));
        position_ += got;
        result = got;
    } else if (::ferror(file_) != 0) {
        LOG(WARNING) << "Error readline from file " << pathText(path_);
        ::clearerr(file_);
        result = -1;
    } else if (::feof(file_) != 0) {
        out.reset();
        result = 0;
    } else {
        result = -1;
    }
    ::free(line);
    return result;
}
