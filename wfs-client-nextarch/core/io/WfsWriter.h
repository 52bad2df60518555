#pragma once

#include <cstdint>
#include <memory>

#include "wirax-store/core/WdoWriter.h"

class WfsFileOutputStream;

// The store layer's writer over an open file-system output stream: each operation hands
// the request's file-system handle context and its arguments to the stream. write appends;
// close ignores its flag; direct upload is refused with 30003 "directUpload Not support".
// Destroying the writer does not close the stream.
class WfsWriter : public WdoWriter {
public:
    explicit WfsWriter(std::shared_ptr<WfsFileOutputStream> stream) : stream_(std::move(stream)) {}
    virtual ~WfsWriter() = default;

    void write(Ctx ctx, const char* data, int64_t length) override;
    void seek(Ctx ctx, int64_t position) override;
    void write(Ctx ctx, int64_t position, const char* data, int64_t length) override;
    void directUpload(Ctx ctx, const char* data, int64_t length) override;
    void flush(Ctx ctx) override;
    void close(Ctx ctx, bool completeFile) override;
    void cleanUp() override {}
    int64_t tell(Ctx ctx) override;
    // Nothing to report: the result is left as it was.
    void getFinalizeReply(Ctx, std::shared_ptr<WdoGetFinalizeReplyResult>&) override {}

private:
    std::shared_ptr<WfsFileOutputStream> stream_;
};
