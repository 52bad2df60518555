#include "wfs-client-nextarch/core/io/WfsReader.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/core/io/WfsFileInputStream.h"

namespace {

std::shared_ptr<WfsStoreHandleCtx> readerHandle(const WdoReader::Ctx& ctx) {
    return std::dynamic_pointer_cast<WfsStoreHandleCtx>(ctx);
}

}  // namespace

void WfsReader::pread(Ctx ctx, int64_t offset, int64_t length, char* buffer, int64_t& bytesRead) {
    stream_->read(readerHandle(ctx), offset, buffer, length, bytesRead);
}

void WfsReader::preadv(Ctx ctx, std::vector<std::shared_ptr<WdoPreadRange>>& ranges, int64_t& bytesRead) {
    stream_->read(readerHandle(ctx), ranges, bytesRead);
}

void WfsReader::readFully(Ctx ctx, int64_t length, char* buffer) {
    stream_->readFully(readerHandle(ctx), buffer, length);
}

void WfsReader::read(Ctx ctx, int64_t length, char* buffer, int64_t& bytesRead) {
    stream_->read(readerHandle(ctx), buffer, length, bytesRead);
}

void WfsReader::seek(Ctx ctx, int64_t position) { stream_->seek(readerHandle(ctx), position); }

void WfsReader::close(Ctx ctx) { stream_->close(readerHandle(ctx)); }

int64_t WfsReader::getFileLength(Ctx ctx) { return stream_->getFileLength(readerHandle(ctx)); }

int64_t WfsReader::tell(Ctx ctx) {
    int64_t position = -1;
    stream_->tell(readerHandle(ctx), position);
    return position;
}
