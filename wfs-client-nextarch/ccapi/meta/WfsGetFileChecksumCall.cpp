/*
 * Obtains the checksum of one file in the kind the caller asked for. The options are first reduced
 * to a mode, a block size and a name for the messages; the body given to run then configures the
 * inner call, sends it and checks that the checksum it gets has the requested mode. An unknown
 * type is treated as composite CRC with a warning, not as an error.
 */
#include "wfs-client-nextarch/ccapi/meta/WfsGetFileChecksumCall.h"

#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/meta/WfsMetaCallFrame.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileChecksumInnerCall.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-store/core/WdoFileChecksum.h"
#include "wirax-store/core/WdoStatus.h"

namespace {
constexpr const char* kBlockSizeKey = "WDO_CHECKSUM_OPTS_BLOCK_SIZE";
constexpr const char* kCalculateKey = "WDO_CHECKSUM_OPTS_CALCULATE";
// These two numbers are compared with the caller's type, passed to the inner call as the mode, and
// compared with the mode of the checksum that comes back.
constexpr int32_t kCompositeCrc = 0;
constexpr int32_t kMd5Md5Crc = 1;
}  // namespace

void WfsGetFileChecksumCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WfsMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !frame.resolve(options ? options->path : nullptr)) {
        return;
    }
    auto& handle = frame.handle();
    // An absent block size falls back to the inner call's own default.
    const int64_t blockSize = options->getInt64(kBlockSizeKey, WfsGetFileChecksumInnerCall::kDefaultBlockSize);
    const bool calculate = options->getBool(kCalculateKey, false);
    // Going through uint8_t keeps the value between 0 and 255, so it cannot turn negative when
    // widened.
    const int32_t type = static_cast<uint8_t>(options->checksumType);
    int32_t mode = kCompositeCrc;
    const char* name = "GetFileChecksum2";
    // Type 1 gives mode 1, and calculate picks the name shown in messages. Type 0 keeps mode 0 and
    // the name GetFileChecksum2. Type 7, for example, also keeps these defaults but logs the
    // warning.
    if (type == kMd5Md5Crc) {
        mode = kMd5Md5Crc;
        name = calculate ? "CalculateFileChecksum" : "GetFileChecksum";
    } else if (type != kCompositeCrc) {
        LOG(WARNING) << "Unknown checksum type " << type << ", will use default COMPOSITE_CRC";
    }
    const auto& given = options->path;
    const auto withBlockSize = mode == kMd5Md5Crc ? " with blockSize " + std::to_string(blockSize) : std::string();
    frame.run(result, RESOLVE_SYMLINK_FULL, [&](const std::shared_ptr<std::string>& p) {
        std::shared_ptr<WdoFileChecksum> checksum;
        auto inner = frame.make<WfsGetFileChecksumInnerCall>();
        // The inner call gets its own copy of the path, and a null path becomes an empty string.
        inner->setPath(std::make_shared<std::string>(p ? *p : std::string()));
        // The block size matters to the MD5 kind only, so composite CRC requests and their
        // messages leave it out.
        if (mode == kMd5Md5Crc) inner->setBlockSize(blockSize);
        inner->setChecksumMode(mode);
        if (!frame.send(std::string(name).append(" ").append(WfsMetaCallFrame::shown(given)).append(withBlockSize),
                        *inner, frame.failedOn(name, p))) {
            return checksum;
        }
        checksum = inner->getFileChecksum();
        // Composite and MD5 checksums cannot be compared with each other, so one of the wrong mode
        // is an IOError, just like a missing one.
        if (!checksum || checksum->getMode() != mode) {
            handle->setError(static_cast<int>(WdoCode::IOError),
                             std::make_shared<std::string>("No checksum of the requested kind"));
            // A new empty pointer is returned because checksum may still hold the value of the
            // wrong kind.
            return std::shared_ptr<WdoFileChecksum>();
        }
        frame.succeed("Successfully " + (name + (" " + WfsMetaCallFrame::shown(given))) + withBlockSize + " checksum " +
                      WfsMetaCallFrame::shown(checksum->toString()));
        return checksum;
    });
}
