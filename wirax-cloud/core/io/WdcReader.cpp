#include "wirax-cloud/core/io/WdcReader.h"

#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-cloud/core/io/WdcReaderImpl.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {

std::shared_ptr<WdoStoreHandleCtx> storeCtx(std::shared_ptr<WdoHandleCtx>& ctx) {
    auto own = std::dynamic_pointer_cast<WdoStoreHandleCtx>(ctx);
    if (!own) {
        ctx->setError(WdoCode::InternalError, "object reader: foreign handle context");
    }
    return own;
}

// The positioned reader refuses negative arguments before it reads anything; this reader
// answers them in its own words, the length first. Failures of the stream pass unchanged.
void retellRefusal(const WdoReader::Ctx& ctx, int64_t offset, int64_t length) {
    if (!ctx->isOk() && ctx->getStatus()->code == WdoCode::InvalidArgument && (length < 0 || offset < 0)) {
        ctx->setError(WdoCode::InvalidArgument, length < 0 ? "invalid length" : "invalid offset");
    }
}

void retellEnd(const WdoReader::Ctx& ctx, const char* text) {
    if (!ctx->isOk() && ctx->getStatus()->code == WdoCode::EndOfFile) {
        ctx->setError(WdoCode::EndOfFile, text);
    }
}

}  // namespace

int64_t WdcReaderImpl::fillRange(std::shared_ptr<WdoHandleCtx>& ctx, int64_t offset, int64_t length, char* buffer) {
    auto own = storeCtx(ctx);
    if (!own) {
        return 0;
    }
    if (positional) {
        reader->pread(own, offset, length, buffer);
    } else {
        reader->read(own, offset, length, buffer);
    }
    // The stream fills the whole range or nothing it vouches for.
    return ctx->isOk() ? length : 0;
}

int64_t WdcReaderImpl::length(std::shared_ptr<WdoHandleCtx>& /*ctx*/) { return fileLength->load(); }

int64_t WdcReaderImpl::refreshLength(std::shared_ptr<WdoHandleCtx>& ctx) {
    auto own = storeCtx(ctx);
    if (!own) {
        return -1;
    }
    // A range that ends past the known end is what makes a stream of a growing object look again.
    int64_t known = reader->updateFileSizeIfNeed(own, fileLength->load(), 1);
    if (ctx->isOk()) {
        fileLength->store(known);
    }
    return known;
}

WdcReader::WdcReader(Options opts) : options(std::move(opts)) {
    const auto& factory = WdcIoStreamFactory::instance();
    if (options.appendable) {
        if (factory.appendableReader) {
            stream = factory.appendableReader(options.objectHttpOptions, options.storeConfig,
                                              options.fileStatusInterval, options.uuid);
        }
    } else if (factory.commonReader) {
        stream = factory.commonReader(options.objectHttpOptions, options.storeConfig, options.uuid);
    }
    sequential = std::make_shared<WcomPositionedReader>(std::make_shared<WdcReaderImpl>(stream, fileLength, false));
    positional = std::make_shared<WcomPositionedReader>(std::make_shared<WdcReaderImpl>(stream, fileLength, true));
}

bool WdcReader::available(const Ctx& ctx) {
    if (stream) return true;
    ctx->setError(WdoCode::NotSupported, "no object reading stream is available");
    return false;
}

void WdcReader::init(Ctx ctx) {
    if (!available(ctx)) return;
    fileLength->store(options.fileLength);
    stream->init(ctx, options.path, options.fileLength, options.columnar);
}

void WdcReader::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) {
    if (!available(ctx)) return;
    std::shared_ptr<WdoHandleCtx> base = ctx;
    const int64_t got = positional->pread(base, offset, length, buffer);
    if (ctx->isOk()) {
        bytesRead = got;
    }
    retellRefusal(ctx, offset, length);
}

void WdcReader::preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) {
    if (!available(ctx)) return;
    // The stream checks the ranges, sorts them and reads its merged groups side by side; it
    // fills every range whole or fails, so a success read every asked byte.
    stream->preadv(ctx, ranges);
    if (!ctx->isOk()) return;
    int64_t total = 0;
    for (const auto& range : ranges) total += range ? range->length : 0;
    bytesRead = total;
}

void WdcReader::readFully(Ctx ctx, int64_t length, char* buffer) {
    if (!available(ctx)) return;
    std::shared_ptr<WdoHandleCtx> base = ctx;
    sequential->readFully(base, length, buffer);
    retellRefusal(ctx, 0, length);
    retellEnd(ctx, "read EOF");
}

void WdcReader::read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) {
    if (!available(ctx)) return;
    std::shared_ptr<WdoHandleCtx> base = ctx;
    const int64_t got = sequential->read(base, length, buffer);
    if (!ctx->isOk() && length < 0) {
        retellRefusal(ctx, 0, length);
        return;
    }
    bytesRead = ctx->isOk() ? got : -1;
}

void WdcReader::seek(Ctx ctx, int64_t position) {
    if (!available(ctx)) return;
    std::shared_ptr<WdoHandleCtx> base = ctx;
    sequential->seek(base, position);
    retellRefusal(ctx, position, 0);
    retellEnd(ctx, "seek EOF");
}

void WdcReader::close(Ctx ctx) {
    if (available(ctx)) stream->close(ctx);
}

int64_t WdcReader::getFileLength(Ctx /*ctx*/) { return fileLength->load(); }

int64_t WdcReader::tell(Ctx /*ctx*/) { return sequential->tell(); }
