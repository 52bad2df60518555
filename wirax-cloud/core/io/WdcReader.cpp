#include "wirax-cloud/core/io/WdcReader.h"

#include <algorithm>

#include "wirax-cloud/core/io/WdcIoStreamFactory.h"
#include "wirax-store/core/WdoPreadRange.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"

namespace {}  // namespace

void WdcReaderImpl::seek(Ctx ctx, int64_t target) {
    if (target < 0) {
        ctx->setError(WdoCode::InvalidArgument, "invalid offset");
        return;
    }
    fileLength = reader->updateFileSizeIfNeed(ctx, target, 0);
    if (target <= fileLength) {
        position = target;
    } else {
        ctx->setError(WdoCode::EndOfFile, "seek EOF");
    }
}

bool WdcReaderImpl::prepare(Ctx& ctx, int64_t offset, int64_t length, int64_t& bytesRead) {
    if (length < 0) {
        ctx->setError(WdoCode::InvalidArgument, "invalid length");
        return false;
    }
    if (offset < 0) {
        ctx->setError(WdoCode::InvalidArgument, "invalid offset");
        return false;
    }
    if (length == 0) {
        bytesRead = 0;
        return false;
    }
    fileLength = reader->updateFileSizeIfNeed(ctx, offset, length);
    if (offset >= fileLength) {
        bytesRead = -1;
        return false;
    }
    return true;
}

void WdcReaderImpl::read(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) {
    if (!prepare(ctx, offset, length, bytesRead)) return;
    const int64_t n = std::min(length, fileLength - offset);
    reader->read(ctx, offset, n, buffer);
    if (ctx->isOk()) {
        bytesRead = n;
        position = offset + n;
    } else {
        bytesRead = -1;
    }
}

void WdcReaderImpl::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) {
    if (!prepare(ctx, offset, length, bytesRead)) return;
    const int64_t n = std::min(length, fileLength - offset);
    reader->pread(ctx, offset, n, buffer);
    if (ctx->isOk()) bytesRead = n;
}

void WdcReaderImpl::readFully(Ctx ctx, int64_t length, char* buffer) {
    if (length < 0) {
        ctx->setError(WdoCode::InvalidArgument, "invalid length");
        return;
    }
    int64_t count = 0;
    read(ctx, position, length, buffer, count);
    if (!ctx->isOk()) return;
    if (count != length) ctx->setError(WdoCode::EndOfFile, "read EOF");
}

WdcReader::WdcReader(Options opts) : options(std::move(opts)) {
    const auto& factory = WdcIoStreamFactory::instance();
    std::shared_ptr<WdcAbstractReader> stream;
    if (options.appendable) {
        if (factory.appendableReader) {
            stream = factory.appendableReader(options.objectHttpOptions, options.storeConfig,
                                              options.fileStatusInterval, options.uuid);
        }
    } else if (factory.commonReader) {
        stream = factory.commonReader(options.objectHttpOptions, options.storeConfig, options.uuid);
    }
    impl = std::make_shared<WdcReaderImpl>(std::move(stream));
}

bool WdcReader::available(const Ctx& ctx) {
    if (impl->reader) return true;
    ctx->setError(WdoCode::NotSupported, "no object reading stream is available");
    return false;
}

void WdcReader::init(Ctx ctx) {
    if (!available(ctx)) return;
    impl->fileLength = options.fileLength;
    impl->reader->init(ctx, options.path, options.fileLength, options.columnar);
}

void WdcReader::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) {
    if (available(ctx)) impl->pread(ctx, offset, length, buffer, bytesRead);
}

void WdcReader::preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) {
    if (!available(ctx)) return;
    impl->reader->preadv(ctx, ranges);
    if (!ctx->isOk()) return;
    int64_t total = 0;
    for (const auto& range : ranges) total += range ? range->length : 0;
    bytesRead = total;
}

void WdcReader::readFully(Ctx ctx, int64_t length, char* buffer) {
    if (available(ctx)) impl->readFully(ctx, length, buffer);
}

void WdcReader::read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) {
    if (available(ctx)) impl->read(ctx, impl->position, length, buffer, bytesRead);
}

void WdcReader::seek(Ctx ctx, int64_t position) {
    if (available(ctx)) impl->seek(ctx, position);
}

void WdcReader::close(Ctx ctx) {
    if (available(ctx)) impl->reader->close(ctx);
}

int64_t WdcReader::getFileLength(Ctx /*ctx*/) { return impl->fileLength; }

int64_t WdcReader::tell(Ctx /*ctx*/) { return impl->position; }
