#pragma once

// File streams for the tests of the open call and the stream IO calls: an input stream
// over a string and an output stream into one, both recording every operation they see,
// in order, in a shared journal; an operation may be held at a gate so that a test can
// catch a call while it runs.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/io/WfsOpenCall.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"
#include "wfs-client-nextarch/core/io/WfsFileOutputStream.h"
#include "wfs-common-nextarch/ccapi/WfsStatus.h"
#include "wirax-store/core/WdoPreadRange.h"

namespace wfs_test_streams {

class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(mutex_);
        entries_.push_back(entry);
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return entries_;
    }
    int count(const std::string& prefix) const {
        std::lock_guard<std::mutex> guard(mutex_);
        return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const std::string& e) {
            return e.compare(0, prefix.size(), prefix) == 0;
        }));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Holds the operation whose journal entry starts with `prefix` until released.
struct Gate {
    std::string prefix;
    std::latch entered{1};
    std::latch release{1};
    std::atomic<bool> used{false};

    void pass(const std::string& entry) {
        if (entry.compare(0, prefix.size(), prefix) == 0 && !used.exchange(true)) {
            entered.count_down();
            release.wait();
        }
    }
};

class TestInputStream : public WfsFileInputStream {
public:
    TestInputStream(std::string data, std::shared_ptr<Journal> journal)
        : data_(std::move(data)), journal_(std::move(journal)) {}

    // Open fails with openFailure, when set, for paths that start with failPrefix (30019
    // makes the caller resolve links).
    std::shared_ptr<WfsStatus> openFailure;
    std::string failPrefix;
    std::shared_ptr<WfsStatus> closeFailure;
    std::shared_ptr<Gate> gate;

    void open(Ctx ctx, std::shared_ptr<WfsStoreSystem>, std::shared_ptr<std::string> path, bool verify,
              std::shared_ptr<WdoOperationOptions>, std::shared_ptr<std::string> uuid) override {
        note("open " + *path + " verify=" + (verify ? "1" : "0") + " uuid=" + (uuid ? *uuid : "<null>"));
        if (openFailure && path->compare(0, failPrefix.size(), failPrefix) == 0) {
            ctx->setWfsStatus(openFailure);
        }
    }
    void read(Ctx ctx, int64_t position, char* buffer, int64_t length, int64_t& bytesRead) override {
        note("pread " + std::to_string(position) + " " + std::to_string(length));
        bytesRead = copy(ctx, position, buffer, length);
    }
    void read(Ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) override {
        note("preadv " + std::to_string(ranges.size()));
        bytesRead = 0;
        for (auto& range : ranges) {
            bytesRead += std::max<int64_t>(0, copy(nullptr, range->offset, range->buffer, range->length));
        }
    }
    void readFully(Ctx ctx, char* buffer, int64_t length) override {
        note("readFully " + std::to_string(length));
        if (position_ + length > static_cast<int64_t>(data_.size())) {
            ctx->setWfsStatus(WfsStatus::EOFError("Reach the end of file", ""));
            return;
        }
        position_ += copy(ctx, position_, buffer, length);
    }
    void read(Ctx ctx, char* buffer, int64_t length, int64_t& bytesRead) override {
        note("read " + std::to_string(length));
        bytesRead = copy(ctx, position_, buffer, length);
        if (bytesRead > 0) {
            position_ += bytesRead;
        }
    }
    void seek(Ctx ctx, int64_t position) override {
        note("seek " + std::to_string(position));
        if (position > static_cast<int64_t>(data_.size())) {
            ctx->setWfsStatus(WfsStatus::EOFError("Cannot seek after EOF", ""));
            return;
        }
        position_ = position;
    }
    void close(Ctx ctx) override {
        note("close");
        if (closeFailure) {
            ctx->setWfsStatus(closeFailure);
        }
    }
    int64_t getFileLength(Ctx) override {
        note("length");
        return static_cast<int64_t>(data_.size());
    }
    void tell(Ctx, int64_t& position) override {
        note("tell");
        position = position_;
    }

private:
    void note(const std::string& entry) {
        journal_->add("in:" + entry);
        if (gate) gate->pass("in:" + entry);
    }
    int64_t copy(const Ctx&, int64_t at, char* buffer, int64_t length) {
        if (at >= static_cast<int64_t>(data_.size())) {
            return -1;
        }
        const int64_t n = std::min<int64_t>(length, static_cast<int64_t>(data_.size()) - at);
        std::memcpy(buffer, data_.data() + at, static_cast<size_t>(n));
        return n;
    }

    std::string data_;
    std::shared_ptr<Journal> journal_;
    int64_t position_ = 0;
};

class TestOutputStream : public WfsFileOutputStream {
public:
    explicit TestOutputStream(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    std::shared_ptr<WfsStatus> openFailure;
    std::string failPrefix;
    std::shared_ptr<WfsStatus> closeFailure;
    std::shared_ptr<Gate> gate;

    void open(Ctx ctx, std::shared_ptr<WfsStoreSystem>, std::shared_ptr<std::string> path, int32_t flag,
              int16_t permission, bool createParent, int32_t replication, int64_t blockSize,
              std::shared_ptr<WdoOperationOptions>, std::shared_ptr<std::string> uuid) override {
        note("open " + *path + " flag=" + std::to_string(flag) + " permission=" + std::to_string(permission) +
             " createParent=" + (createParent ? "1" : "0") + " replication=" + std::to_string(replication) +
             " blockSize=" + std::to_string(blockSize) + " uuid=" + (uuid ? *uuid : "<null>"));
        if (openFailure && path->compare(0, failPrefix.size(), failPrefix) == 0) {
            ctx->setWfsStatus(openFailure);
        }
    }
    void append(Ctx, const char* data, int64_t length) override {
        note("append " + std::string(data, static_cast<size_t>(length)));
        std::lock_guard<std::mutex> guard(contentMutex_);
        content_.append(data, static_cast<size_t>(length));
    }
    void write(Ctx, int64_t position, const char*, int64_t length) override {
        note("write " + std::to_string(position) + " " + std::to_string(length));
    }
    void seek(Ctx ctx, int64_t position) override {
        note("seek " + std::to_string(position));
        if (position < 0) {
            ctx->setWfsStatus(WfsStatus::InvalidArgument("negative position"));
        }
    }
    void flush(Ctx) override { note("flush"); }
    void tell(Ctx, int64_t& position) override {
        note("tell");
        std::lock_guard<std::mutex> guard(contentMutex_);
        position = static_cast<int64_t>(content_.size());
    }
    void close(Ctx ctx) override {
        note("close");
        if (closeFailure) {
            ctx->setWfsStatus(closeFailure);
        }
    }

    std::string content() {
        std::lock_guard<std::mutex> guard(contentMutex_);
        return content_;
    }

private:
    void note(const std::string& entry) {
        journal_->add("out:" + entry);
        if (gate) gate->pass("out:" + entry);
    }

    std::shared_ptr<Journal> journal_;
    std::mutex contentMutex_;
    std::string content_;
};

// The open call over test streams; a stream's open fails with `failure` while its path
// starts with `failPrefix`.
class TestOpenCall : public WfsOpenCall {
public:
    using WfsOpenCall::WfsOpenCall;

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::string data = "data";  // what every stream it opens for reading holds
    std::string failPrefix;
    std::shared_ptr<WfsStatus> failure;

protected:
    std::shared_ptr<WfsFileInputStream> newInputStream() override {
        auto stream = std::make_shared<TestInputStream>(data, journal);
        stream->openFailure = failure;
        stream->failPrefix = failPrefix;
        return stream;
    }
    std::shared_ptr<WfsFileOutputStream> newOutputStream() override {
        auto stream = std::make_shared<TestOutputStream>(journal);
        stream->openFailure = failure;
        stream->failPrefix = failPrefix;
        return stream;
    }
};

}  // namespace wfs_test_streams
