/*
 * Opens an object as a read or write stream and leaves an IO context holding the reader or writer
 * in result. execute resolves the path, reads the options, checks the flags against the file's
 * status, and then hands over to openWriter or openReader. Both begin with streamStart, which
 * supplies the configuration, HTTP options and URL. The status is fetched at most once per run and
 * kept in members with its failure code, because execute clears the context's error between the
 * check and the opening of the stream.
 */
#include "wirax-cloud/ccapi/io/WdcOpenCall.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomAnswerCheck.h"
#include "wirax-base/core/WcomNullText.h"
#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/ccapi/common/WdcStoreConfig.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStatus.h"
#include "wirax-store/core/WdoStore.h"
#include "wirax-store/core/WdoStoreCore.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr int32_t kOpenDirectoryType = 1;
constexpr int32_t kOpenFileType = 2;
constexpr int32_t kOpenAppendableObject = 1;

// Keys under which the opener passes its settings. They have to match character by character,
// since an absent key silently yields the default given at the place of reading.
constexpr char kOpenUuidKey[] = "WDO_OPEN_OPTS_READ_WRITE_UUID";
constexpr char kOpenHasStatusKey[] = "WDO_OPEN_OPTS_HAS_GET_FILE_STATUS";
constexpr char kOpenStatusIntervalKey[] = "WDO_OPEN_OPTS_GET_FILE_STATUS_INTERVAL";
constexpr char kOpenFileLengthKey[] = "WDO_OPEN_OPTS_FILE_LENGTH";
constexpr char kOpenFileTypeKey[] = "WDO_OPEN_OPTS_FILE_TYPE";
constexpr char kOpenObjectTypeKey[] = "WDO_OPEN_OPTS_OBJECT_TYPE";
constexpr char kOpenOverwriteDirKey[] = "WDO_CREATE_OPTS_ALLOW_FILE_OVERWRITE_DIR";
constexpr char kOpenForbidOverwriteKey[] = "WDO_CREATE_OPTS_IS_FORBID_OVERWRITE";
constexpr char kOpenAppendKey[] = "WDO_CREATE_OPTS_IS_APPEND_ENABLED";
constexpr char kOpenFlushKey[] = "WDO_CREATE_OPTS_IS_FLUSH_ENABLED";
constexpr char kOpenCreateParentKey[] = "WDO_CREATE_OPTS_IS_CREATE_PARENT";
constexpr char kOpenLargePartKey[] = "WDO_CREATE_OPTS_OBJECT_LARGE_PART_THREHOLD";
constexpr char kOpenEstimatedLengthKey[] = "WDO_CREATE_OPTS_OBJECT_ESTIMATED_MAX_FILE_LENGTH";
constexpr char kOpenStorageClassKey[] = "WDO_CREATE_OPTS_STORAGE_CLASS";
constexpr char kOpenChecksumKey[] = "WDO_CREATE_OPTS_OBJECT_CHECKSUM2";
constexpr char kOpenMagicRealPathKey[] = "WDO_OPEN_OPTS_WRITE_MAGIC_REAL_PATH";
constexpr char kOpenMagicDestinationKey[] = "WDO_OPEN_OPTS_WRITE_MAGIC_DESTINATION_KEY";
constexpr char kOpenMagicUriKey[] = "WDO_OPEN_OPTS_WRITER_MAGIC_URI";
constexpr char kOpenReadPolicyKey[] = "fs.option.openfile.read.policy";

// Returns a reference into the string itself, so use it within the expression that holds the
// pointer, as with the temporary from getErrMsg(). Null text is shown as kWcomNullText.
const std::string& openShown(const StringPtr& text) {
    static const std::string kNull = kWcomNullText;
    return text ? *text : kNull;
}

StringPtr openText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

void countStreamOpen(WdoMetric counter) {
    auto metrics = WdoStoreCore::getInstance().getMetricsService();
    if (metrics && metrics->getMetricsLevel() > 0) {
        metrics->incCounter(WDO_METRICS_STATIC, wdoMetricName(counter), {}, 1);
    }
}

void openFail(const std::shared_ptr<WdoStoreHandleCtx>& ctx, int code, std::string message) {
    ctx->setError(code, openText(std::move(message)));
}

// Unlike openFail, this puts a WdcObjectStatus on the context in place of a plain code and
// message.
void openObjectError(const std::shared_ptr<WdoStoreHandleCtx>& ctx, int code, std::string message) {
    ctx->setStatus(std::make_shared<WdcObjectStatus>(code, openText(std::move(message))));
}

// The CRC-64 text of a status as a number: a status that names none (or named two) leaves it
// unknown, and the append then checks nothing against it; anything but a decimal number
// that fits gives false, so an append never continues from a checksum it guessed.
bool openCrc64(const StringPtr& text, std::optional<uint64_t>& value) {
    value.reset();
    if (!wcomAnswerKnows(text)) {
        return true;
    }
    value = wcomAnswerCrc64(text);
    return value.has_value();
}

}  // namespace

void WdcOpenCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    // A call that is run again must not hand out the stream of its previous run when this one
    // fails.
    result.reset();
    auto handle = std::dynamic_pointer_cast<WdcStoreHandleCtx>(ctx);
    auto context = handle ? std::dynamic_pointer_cast<WdcStoreContext>(handle->storeContext) : nullptr;
    if (!context) {
        if (ctx) {
            ctx->setError(WdoCode::InvalidParameter, "not an object store handle");
        }
        return;
    }
    auto path = options->path;
    auto url = context->resolveUri(ctx, path);
    if (!ctx->isOk() || !url) {
        LOG(WARNING) << openShown(ctx->getErrMsg());
        return;
    }
    // A uuid given in the options is taken as it is, even when empty; one is generated only when
    // the key is absent.
    auto uuid = options->contains(kOpenUuidKey) ? openText(options->getString(kOpenUuidKey, "")) : WdcUtils::getUuid();

    // The same context object under its base type. The option getters report a value that does not
    // parse on it, so the single isOk() test below covers all the reads before it.
    std::shared_ptr<WdoHandleCtx> base = ctx;
    hasFileStatus = options->getBool(base, kOpenHasStatusKey, false);
    getFileStatusInterval = options->getInt32(base, kOpenStatusIntervalKey, -1);
    // A caller that already knows the file passes its status in the options, which saves the
    // request: getFileStatus then returns at once. Without a length or type the file counts as
    // empty and as a regular file.
    if (hasFileStatus) {
        auto supplied = std::make_shared<WdoFileStatus>();
        supplied->path = url;
        supplied->size = options->getInt64(base, kOpenFileLengthKey, 0);
        supplied->type = options->getInt32(base, kOpenFileTypeKey, kOpenFileType);
        supplied->objectType = options->getInt32(base, kOpenObjectTypeKey, 0);
        fileStatus = std::move(supplied);
    }
    const bool overwriteDir = options->getBool(base, kOpenOverwriteDirKey, false);
    const bool forbidOverwrite = options->getBool(base, kOpenForbidOverwriteKey, false);
    if (!ctx->isOk()) {
        return;  // an option that does not parse (1008)
    }

    const int32_t flags = options->flags;
    if (flags < 1 || flags > kMaxFlags) {
        openObjectError(ctx, WdoCode::NotSupported, "open flags not supported");
        return;
    }

    // With flags 3 and directory overwriting allowed, or with overwriting forbidden, nothing is
    // asked here. forbidOverwrite is passed on to the writer instead. hasFileStatus then stays as
    // it was, so a reader or an append fetches the status later if it needs one.
    const bool skipCheck = (flags == 3 && overwriteDir) || forbidOverwrite;
    if (!skipCheck) {
        getFileStatus(ctx);
        // Even flags need an existing regular file, so a failed status ends the open with its own
        // code and a longer message.
        if ((flags & 0x1) == 0) {
            if (!ctx->isOk()) {
                openFail(ctx, ctx->getStatus()->code,
                         "open failed, get file internal error:" + openShown(ctx->getErrMsg()));
                return;
            }
            if (!fileStatus || fileStatus->type != kOpenFileType) {
                openFail(ctx, WdoCode::OpenReaderFailure, "open failed, path is not a file: " + openShown(path));
                return;
            }
        } else if (flags == 1) {
            // With flags 1 a successful status is the failure, whether it describes a file or a
            // directory. A status supplied in the options counts as success too.
            if (ctx->isOk()) {
                openFail(ctx, WdoCode::FileAlreadyExists,
                         "open failed, because file already exists, path: " + openShown(path));
                return;
            }
        } else if (flags == 3) {
            // With flags 3 an existing file is accepted, but an existing directory is not. For
            // example, a status of type 1 ends here, while type 2 goes on to the writer.
            if (ctx->isOk() && (!fileStatus || fileStatus->type != kOpenFileType)) {
                openFail(ctx, WdoCode::OpenReaderFailure, "wobj_open failed, path is not a file: " + openShown(path));
                return;
            }
        }
    }
    // A missing object is no error for an open that creates it.
    ctx->clear();

    // The write bits are tested first, so flags that carry both write and read bits open a writer
    // only.
    if ((flags & kWriteBits) != 0) {
        if ((flags & kAppendBit) != 0) {
            // Folds the append bit into the option, so that openWriter has one place to look. The
            // options object is changed by this and keeps the setting after the open.
            options->setBool(kOpenAppendKey, true);
        }
        auto writer = openWriter(ctx, path, uuid);
        if (!ctx->isOk() || !writer) {
            openFail(ctx, ctx->getStatus()->code, "open writer failed, internal error:" + openShown(ctx->getErrMsg()));
            return;
        }
        auto io = std::make_shared<WdcIOContext>();
        io->writer = writer;
        // The qualified name reaches the base class's own member, so code that knows only
        // WdoIOContext finds the same writer.
        io->WdoIOContext::writer = writer;
        io->streamUuid = openText(*uuid);
        io->uuid = io->streamUuid;
        result = std::move(io);
    } else if ((flags & kReadBit) != 0) {
        auto reader = openReader(ctx, path, uuid);
        if (!ctx->isOk() || !reader) {
            openFail(ctx, ctx->getStatus()->code, "open reader failed, internal error:" + openShown(ctx->getErrMsg()));
            return;
        }
        auto io = std::make_shared<WdcIOContext>();
        io->reader = reader;
        io->WdoIOContext::reader = reader;
        io->streamUuid = openText(*uuid);
        io->uuid = io->streamUuid;
        result = std::move(io);
    }
    VLOG(2) << "open path: " << openShown(path) << "  uuid: " << *uuid << " flag: " << flags;
}

void WdcOpenCall::getFileStatus(const std::shared_ptr<WdoStoreHandleCtx>& ctx) {
    if (hasFileStatus) {
        return;
    }
    // Set before the request, so a failed fetch counts as done and is not repeated. The outcome
    // stays in statusCode and statusMessage, where openReader and openWriter find it after ctx has
    // been cleared.
    hasFileStatus = true;
    auto store = ctx->store.lock();
    auto meta = store ? store->getMetaOperation() : nullptr;
    std::shared_ptr<WdoGetFileStatusCall> call;
    if (meta) {
        auto statusOptions = meta->getFileStatusOptions(ctx);
        statusOptions->path = options->path;
        statusOptions->extended = true;
        // The status is requested with the credentials of this open, so both act under the same
        // identity.
        statusOptions->credentialsProviderOptions = options->credentialsProviderOptions;
        call = meta->getFileStatusCall(ctx, statusOptions);
        if (call) {
            call->execute(ctx);
        }
    } else {
        openFail(ctx, WdoCode::InvalidParameter, "the store has no meta operations");
    }
    if (ctx->isOk() && call) {
        fileStatus = call->result;
        statusCode = 0;
        statusMessage.reset();
        return;
    }
    statusCode = ctx->getStatus()->code;
    statusMessage = ctx->getErrMsg();
}

bool WdcOpenCall::checkIsColumar(const WdcStoreConfig& config) {
    if (!config.readProfileEnable) {
        return false;
    }
    const std::string policy = options->getString(kOpenReadPolicyKey, "");
    // Matched as case-sensitive substrings of the whole policy text: "parquet, vector" counts as
    // columnar, "Parquet" does not. The word "random" selects the same treatment as the columnar
    // formats.
    static constexpr std::array<std::string_view, 5> kWords{"parquet", "orc", "columnar", "vector", "random"};
    for (auto word : kWords) {
        if (policy.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Common start of both stream kinds. An empty url is the only sign of failure the callers test,
// with the reason on ctx. The context is used without a null check, so ctx must belong to an
// object store, which execute has established beforehand.
WdcOpenCall::StreamStart WdcOpenCall::streamStart(const std::shared_ptr<WdoStoreHandleCtx>& ctx,
                                                  const StringPtr& path) {
    auto context = std::dynamic_pointer_cast<WdcStoreContext>(ctx->storeContext);
    StreamStart start{context->getConfig(), context->getObjectHttpOptions(options, true), nullptr};
    if (!path || path->empty()) {
        LOG(ERROR) << "open path is empty." << wcomOrNull(path);
        openFail(ctx, WdoCode::InvalidParameter, "open path is empty.");
        return start;
    }
    start.url = context->resolveUri(ctx, path);
    if (!ctx->isOk()) {
        start.url.reset();
    }
    return start;
}

std::shared_ptr<WdcReader> WdcOpenCall::openReader(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const StringPtr& path,
                                                   const StringPtr& uuid) {
    auto stream = streamStart(ctx, path);
    if (!stream.url) {
        return nullptr;
    }
    const auto& config = stream.config;
    const auto& httpOptions = stream.httpOptions;
    if (!hasFileStatus) {
        getFileStatus(ctx);
    }
    if (statusCode != 0) {
        LOG(ERROR) << "open path getFileStatus failed, code: " << statusCode << ", msg: " << openShown(statusMessage);
        openFail(ctx, statusCode, "open path FileStatus failed, msg: " + openShown(statusMessage));
        return nullptr;
    }
    // Repeated here because execute may have skipped its own check, for instance when overwriting
    // is forbidden. Here only a missing status or the directory type is refused.
    if (!fileStatus || fileStatus->type == kOpenDirectoryType) {
        LOG(ERROR) << "open path fileType failed";
        openFail(ctx, WdoCode::OpenReaderFailure, "open path fileType failed");
        return nullptr;
    }
    if (fileStatus->sizeUnknown) {
        // Read as 0 it would end every read at once, as if the file were empty.
        openFail(ctx, WdoCode::OpenReaderFailure,
                 "open path failed: the length of the file is unknown (its status named none)");
        return nullptr;
    }
    WdcReader::Options readerOptions;
    readerOptions.objectHttpOptions = httpOptions;
    readerOptions.storeConfig = config;
    // Either store setting marks the reader appendable whatever the object's own type says.
    readerOptions.appendable =
        fileStatus->objectType == kOpenAppendableObject || config->appendEnable || config->fuseFlushEnable;
    readerOptions.path = path;
    readerOptions.fileLength = fileStatus->size;
    readerOptions.fileStatusInterval = getFileStatusInterval;
    readerOptions.uuid = uuid;
    readerOptions.columnar = checkIsColumar(*config);
    auto reader = std::make_shared<WdcReader>(readerOptions);
    reader->init(ctx);
    if (!ctx->isOk()) {
        // Code and message are saved before openFail replaces them. A failure 1001 in init reaches
        // the caller as InvalidParameter, with "code: 1001" inside the text and execute's own
        // prefix in front.
        const int code = ctx->getStatus()->code;
        auto message = ctx->getErrMsg();
        LOG(ERROR) << "open path init failed, code: " << code << ", msg: " << openShown(message);
        openFail(
            ctx, WdoCode::InvalidParameter,
            "open path init failed, code: " + std::to_string(code) + ", msg: " + (message ? *message : std::string()));
    }
    // Counted only after init has succeeded, so failed opens do not show up in the metric.
    countStreamOpen(kReadOpenCounter);
    return reader;
}

std::shared_ptr<WdcWriter> WdcOpenCall::openWriter(const std::shared_ptr<WdoStoreHandleCtx>& ctx, const StringPtr& path,
                                                   const StringPtr& uuid) {
    auto stream = streamStart(ctx, path);
    if (!stream.url) {
        return nullptr;
    }
    const auto& config = stream.config;
    const auto& httpOptions = stream.httpOptions;
    const auto& url = stream.url;
    std::shared_ptr<WdoHandleCtx> base = ctx;
    const auto code = static_cast<int8_t>(options->getInt32(base, kOpenStorageClassKey, 1));
    const bool kvy = url->scheme && *url->scheme == "kvy";
    WdcWriter::Options writerOptions;
    writerOptions.objectHttpOptions = httpOptions;
    writerOptions.storeConfig = config;
    writerOptions.largePartThreshold = options->getInt64(base, kOpenLargePartKey, 8388608);
    writerOptions.estimatedMaxFileLength = options->getInt64(base, kOpenEstimatedLengthKey, -1);
    writerOptions.forbidOverwrite = options->getBool(base, kOpenForbidOverwriteKey, false);
    writerOptions.path = path;
    // The same code maps to different names in the two dialects, so the URL's scheme decides the
    // table. A code without a name becomes an empty string, so the writer gets no null pointer.
    auto storageClass = kvy ? WdcStoreContext::fromStorageClass(code) : WdcStoreContext::fromS3StorageClass(code);
    writerOptions.storageClass = storageClass ? storageClass : openText("");
    writerOptions.checksum = openText(options->getString(kOpenChecksumKey, ""));
    writerOptions.createParent = options->getBool(base, kOpenCreateParentKey, false);
    writerOptions.uuid = uuid;
    writerOptions.magicRealPath = openText(options->getString(kOpenMagicRealPathKey, ""));
    writerOptions.magicDestinationKey = openText(options->getString(kOpenMagicDestinationKey, ""));
    writerOptions.magicUri = openText(options->getString(kOpenMagicUriKey, ""));
    const bool flush = options->getBool(base, kOpenFlushKey, false);
    const bool append = options->getBool(base, kOpenAppendKey, false);
    // Tested before any status is fetched or a writer is built, so a bad option costs no request.
    if (!ctx->isOk()) {
        return nullptr;  // an option that does not parse (1008)
    }

    // Appending (with or without flushing) continues the object where it stands; a missing
    // object starts empty, any other failure of the status fetch ends the open.
    auto existing = [&](bool crc) {
        if (!hasFileStatus) {
            getFileStatus(ctx);
        }
        // When the fetch happened just now, its error is still on ctx and has to be cleared, or
        // the isOk() test after writer->init would take it for a failure of the writer. statusCode
        // keeps the value, and the append branch reads it again below.
        if (statusCode == WdoCode::FileNotFound) {
            ctx->clear();
            return true;
        }
        if (statusCode != 0) {
            // execute may already have cleared this failure from ctx, so it is put back from the
            // saved code and text.
            openObjectError(ctx, statusCode, openShown(statusMessage));
            return false;
        }
        if (fileStatus && fileStatus->sizeUnknown) {
            // Its length is where the append would go on: read as 0 it would write over the
            // object's bytes.
            openFail(ctx, WdoCode::IOError,
                     "the length of the object is unknown (its status named none): an append cannot continue it");
            return false;
        }
        // The append goes on at the current end: an object of 1000 bytes gives start position
        // 1000. This must be set before the writer is built from writerOptions.
        writerOptions.startPosition = fileStatus ? fileStatus->size : 0;
        if (crc && fileStatus && !openCrc64(fileStatus->checksumCrc64, writerOptions.startCrc64)) {
            openFail(ctx, WdoCode::OptionParseError,
                     "invalid CRC-64 of the object: " + openShown(fileStatus->checksumCrc64));
            return false;
        }
        return true;
    };
    // Flushing wins over appending: when both are on, the stream is a flush stream, in either
    // dialect, and the object's CRC-64 is not read. Without append the existing object is not
    // looked at here.
    if (config->fuseFlushEnable || flush) {
        if (append && !existing(false)) {
            return nullptr;
        }
        writerOptions.flushEnabled = true;
    } else if (config->appendEnable || append) {
        if (!kvy) {
            openFail(ctx, WdoCode::NotSupported, "create appendable object only support kvy.");
            return nullptr;
        }
        // The store's appendEnable leads here even when the open itself did not ask to append, so
        // the stream then continues an existing object.
        if (!existing(true)) {
            return nullptr;
        }
        writerOptions.appendEnabled = true;
        // True for an object that is yet to be created or is already of the appendable type. An
        // existing object of type 0 gives false, although appendEnabled is still set.
        writerOptions.appendableObject =
            statusCode == WdoCode::FileNotFound || (fileStatus && fileStatus->objectType == kOpenAppendableObject);
    } else {
        // Only a plain write can be a magic one; flush and append streams leave this unset. The
        // path is examined only when the store has magic commits enabled.
        writerOptions.magic = config->magicCommitEnable && WdcMagicCommitPaths(path).isMagicCommitPath();
    }

    auto writer = std::make_shared<WdcWriter>(writerOptions);
    writer->init(ctx);
    if (!ctx->isOk()) {
        const int failed = ctx->getStatus()->code;
        auto message = ctx->getErrMsg();
        LOG(ERROR) << "open file failed, code: " << failed << ", msg: " << openShown(message);
        openFail(ctx, WdoCode::InvalidParameter,
                 "create path failed, code: " + std::to_string(failed) + ", msg: " + openShown(message));
        return nullptr;
    }
    countStreamOpen(kWriteOpenCounter);
    return writer;
}
