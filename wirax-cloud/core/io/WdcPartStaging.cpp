#include "wirax-cloud/core/io/WdcPartStaging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomFileUtil.h"

namespace {

std::string stagingPathText(const std::shared_ptr<std::string>& path) { return path ? *path : std::string("<null>"); }

bool stagingEndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

std::string wdcstaging::safeFileLabel(const std::shared_ptr<std::string>& label) {
    if (!label || label->empty()) return "none";
    std::string out = *label;
    for (auto& c : out) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!safe) c = '_';
    }
    return out;
}

WdcBlockletWriter::~WdcBlockletWriter() {
    if (usable() && WcomFileUtil::closeFile(fd_) != 0) {
        LOG(WARNING) << "Failed to close " << stagingPathText(path_);
    }
}

int32_t WdcBlockletWriter::open(std::shared_ptr<std::string> path, int64_t /*size*/) {
    if (fd_ >= 0 || closed_) {
        LOG(WARNING) << "Blocklet writer of " << stagingPathText(path_) << " is opened once only";
        return -1;
    }
    path_ = std::move(path);
    if (!path_ || path_->empty() || stagingEndsWith(*path_, kArrayBlockSuffix)) {
        LOG(WARNING) << "Cannot open " << stagingPathText(path_);
        return -1;
    }
    // A new file of our own: never an existing one, never through a link.
    fd_ = WcomFileUtil::openRegularFile(path_->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        LOG(WARNING) << "Cannot open " << *path_ << ": " << std::strerror(errno);
        return -1;
    }
    closed_ = false;
    return 0;
}

int32_t WdcBlockletWriter::write(const char* data, uint64_t len) {
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    if (len > static_cast<uint64_t>(INT64_MAX - length_) || (len > 0 && data == nullptr)) {
        LOG(WARNING) << "Cannot write " << *path_ << ": bad length " << len;
        return -1;
    }
    uint64_t done = 0;
    while (done < len) {
        const ssize_t n = WcomFileUtil::writeFile(fd_, data + done, length_ + static_cast<int64_t>(done),
                                                  static_cast<size_t>(len - done));
        if (n < 0 && errno == EINTR) continue;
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
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    if (offset < 0 || size < 0 || (size > 0 && buf == nullptr)) return -1;
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = WcomFileUtil::readFile(fd_, buf + done, offset + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            LOG(WARNING) << "Failed to read " << size << " from current stream";
            return -1;
        }
        done += n;
    }
    return 0;
}

int32_t WdcBlockletWriter::flush() {
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return -1;
    }
    return WcomFileUtil::syncFile(fd_);
}

int32_t WdcBlockletWriter::close() {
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
    if (!usable()) {
        VLOG(99) << "No opened stream for file " << stagingPathText(path_);
        return 0;
    }
    if (close() != 0) return -1;
    if (WcomFileUtil::unlinkFile(path_->c_str()) != 0) {
        LOG(WARNING) << "Failed to unlink " << *path_;
        return -1;
    }
    return 0;
}

WdcBlockletReader::~WdcBlockletReader() { close(); }

int32_t WdcBlockletReader::open(std::shared_ptr<std::string> path) {
    close();
    if (!path) {
        LOG(WARNING) << "open cannot find file on local disk";
        return -1;
    }
    fd_ = WcomFileUtil::openRegularFile(path->c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd_ < 0) {
        LOG(WARNING) << "open cannot open file " << *path;
        return -1;
    }
    path_ = std::move(path);
    return 0;
}

int64_t WdcBlockletReader::read(char* buf, int64_t offset, uint64_t size) {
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
    fd_ = -1;
}
