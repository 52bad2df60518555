#include "wfs-tools-nextarch/common/WfsCommandBase.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-tools-nextarch/common/WfsCmdOptions.h"
#include "wfs-tools-nextarch/common/WfsCmdStoreRequest.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/SyncLogger.h"
#include "wirax-base/core/WcomFileLogging.h"
#include "wirax-base/core/WcomFileUtil.h"
#include "wirax-base/core/WcomLogging.h"
#include "wirax-base/core/WcomLoggingConf.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomUtil.h"
#include "wirax-store/core/WdoListAccessPolicyResult.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoStrUtil.h"

#include "wfs-client-nextarch/ccapi/common/WfsResolveSymlinkOpType.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetFileInfoExtCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsGetMigFileInfoCall.h"
#include "wfs-client-nextarch/core/meta/call/WfsSetQuotaCall.h"
#include "wfs-common-nextarch/ccapi/WfsFileStatus.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"
#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-store/core/WdoCheckStoragePolicyCall.h"
#include "wirax-store/core/WdoCloseCall.h"
#include "wirax-store/core/WdoCompositeCrcFileChecksum.h"
#include "wirax-store/core/WdoFileChecksum.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoGetContentSummaryCall.h"
#include "wirax-store/core/WdoGetFileChecksumCall.h"
#include "wirax-store/core/WdoGetFileLengthCall.h"
#include "wirax-store/core/WdoGetFileStatusCall.h"
#include "wirax-store/core/WdoIOContext.h"
#include "wirax-store/core/WdoListAccessPolicyCall.h"
#include "wirax-store/core/WdoListDirCall.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoMD5MD5CRC32FileChecksum.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoMkdirCall.h"
#include "wirax-store/core/WdoOpenCall.h"
#include "wirax-store/core/WdoReadCall.h"
#include "wirax-store/core/WdoRemoveCall.h"
#include "wirax-store/core/WdoRenameCall.h"
#include "wirax-store/core/WdoSetOwnerCall.h"
#include "wirax-store/core/WdoSetPermissionCall.h"
#include "wirax-store/core/WdoWriteCall.h"

namespace {

constexpr const char* kExtraConfWord = "--extraConf";
constexpr const char* kExtraConfInvalid = "Extra conf is invalid: should be 'key=value' format";

std::string trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The length of the well-formed UTF-8 sequence of two or more bytes at `at`, or 0.
size_t utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

void appendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append("\\x");
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

std::unordered_set<std::string> toSet(const std::shared_ptr<WfsCommandBase::WordList>& words) {
    std::unordered_set<std::string> set;
    if (words) {
        for (const auto& word : *words) {
            if (word) {
                set.insert(*word);
            }
        }
    }
    return set;
}

}  // namespace

WfsCommandBase::WfsCommandBase(int32_t expectedArgCount) : expectedArgCount(expectedArgCount) {}

std::string WfsCommandBase::escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const size_t length = utf8SequenceLength(text, i);
            // U+0080..U+009F are the C1 controls (CSI among them).
            const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (length > 0 && !c1) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
            appendHexEscape(out, c);
            ++i;
            continue;
        }
        switch (c) {
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case 0x1B:
                out.append("\\e");
                break;
            default:
                appendHexEscape(out, c);
                break;
        }
        ++i;
    }
    return out;
}

std::string WfsCommandBase::shownWord(std::string_view word) {
    if (word.size() <= kMaxShownWordBytes) {
        return escapeControls(word);
    }
    // Cut before a UTF-8 continuation byte, never inside a character.
    size_t cut = kMaxShownWordBytes;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return escapeControls(word.substr(0, cut)) + "...(" + std::to_string(word.size()) + " bytes)";
}

bool WfsCommandBase::parseWholeNumber(std::string_view text, int32_t& out) {
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        at = 1;
    }
    if (at == text.size()) {
        return false;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        value = value * 10 + (text[at] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            return false;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

std::shared_ptr<WfsStatus> WfsCommandBase::run(const std::shared_ptr<WordList>& words) {
    auto status = parse(words);
    if (status && !status->ok()) {
        return status;
    }
    return doRun();
}

std::shared_ptr<WfsStatus> WfsCommandBase::parse(const std::shared_ptr<WordList>& words) {
    arguments = std::make_shared<WordList>();
    optionsGiven = std::make_shared<std::unordered_set<std::string>>();
    params = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    extraConf = std::make_shared<std::unordered_map<std::string, std::string>>();

    const auto flagNames = toSet(getOptions());
    const auto paramNames = toSet(getParams());
    const size_t count = words ? words->size() : 0;

    for (size_t i = 0; i < count; ++i) {
        const Word& word = (*words)[i];
        if (!word || word->empty()) {
            return std::make_shared<WfsStatus>(WfsCode::InvalidArgument, "Empty argument");
        }
        if (flagNames.contains(*word)) {
            optionsGiven->insert(*word);
        } else if (paramNames.contains(*word)) {
            if (i + 1 >= count) {
                return WfsStatus::InvalidArgument("Absent value for parameter key " + shownWord(*word));
            }
            const Word& value = (*words)[++i];
            params->emplace_back(*word, value ? *value : std::string());
        } else if (*word == kExtraConfWord) {
            if (i + 1 >= count) {
                return WfsStatus::InvalidArgument("Extra conf is absent: should be 'key=value' format");
            }
            const Word& pair = (*words)[++i];
            auto status = parseExtraConf(pair ? *pair : std::string());
            if (!status->ok()) {
                return status;
            }
        } else if ((*word)[0] == '-') {
            return WfsStatus::InvalidArgument("Unknown argument " + shownWord(*word));
        } else {
            arguments->push_back(word);
        }
    }

    if (expectedArgCount >= 0 && arguments->size() != static_cast<size_t>(expectedArgCount)) {
        return WfsStatus::InvalidArgument("There should be " + std::to_string(expectedArgCount) + " arguments but " +
                                          std::to_string(arguments->size()) + " provided.");
    }
    return WfsStatus::OK();
}

// "key=value": the key is what precedes the first '=', the value all that follows it
// (further '=' included); both trimmed of spaces. Nothing after the '=' is refused, but a
// value of spaces only is an empty value.
std::shared_ptr<WfsStatus> WfsCommandBase::parseExtraConf(const std::string& pair) {
    const auto eq = pair.find('=');
    if (pair.empty() || eq == std::string::npos || eq + 1 == pair.size()) {
        return WfsStatus::InvalidArgument(kExtraConfInvalid);
    }
    extraConf->try_emplace(trimSpaces(std::string_view(pair).substr(0, eq)),
                           trimSpaces(std::string_view(pair).substr(eq + 1)));
    return WfsStatus::OK();
}

std::shared_ptr<WfsCommandBase::WordList> WfsCommandBase::makeWordList(std::initializer_list<const char*> words) {
    auto list = std::make_shared<WordList>();
    list->reserve(words.size());
    for (const char* word : words) {
        list->push_back(std::make_shared<std::string>(word));
    }
    return list;
}

bool WfsCommandBase::checkParam(const std::string& name) const {
    if (!params) {
        return false;
    }
    for (const auto& [key, value] : *params) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

bool WfsCommandBase::checkOption(const std::string& name) const { return optionsGiven && optionsGiven->contains(name); }

std::shared_ptr<std::string> WfsCommandBase::getParam(const std::string& name) const {
    if (!params) {
        return nullptr;
    }
    for (const auto& [key, value] : *params) {
        if (key == name) {
            return std::make_shared<std::string>(value);
        }
    }
    return nullptr;
}

// ---- path helpers ----------------------------------------------------------------------

std::shared_ptr<std::string> WfsCommandBase::getNormalizedPath(const std::shared_ptr<std::string>& path) {
    if (path && !path->empty() && path->back() == '/') {
        return std::make_shared<std::string>(path->substr(0, path->size() - 1));
    }
    return path;
}

std::shared_ptr<std::string> WfsCommandBase::CanonicalizePath(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::string value(text);
    if (value.find("://") == std::string::npos) {
        return std::make_shared<std::string>(value);
    }
    const WcomFastUrl url(value);
    return std::make_shared<std::string>(url.isValid() ? url.getPath() : std::string());
}

std::shared_ptr<std::string> WfsCommandBase::CanonicalizePath(const std::shared_ptr<std::string>& text) {
    return text ? CanonicalizePath(text->c_str()) : nullptr;
}

std::shared_ptr<WfsStatus> WfsCommandBase::prependRootUri4TqrPath(const std::shared_ptr<std::string>& rootUri,
                                                                  std::shared_ptr<WfsFileStatus>& fileStatus) {
    if (!rootUri || !fileStatus) {
        return WfsStatus::OK();
    }
    const auto withRoot = [&](const std::string& path) -> std::shared_ptr<std::string> {
        WcomFastUrl url(*rootUri);
        if (!url.isValid()) {
            return nullptr;
        }
        url.setPath(path);
        return std::make_shared<std::string>(url.toString());
    };
    const auto path = fileStatus->getPath();
    if (path && !path->empty() && path->front() == '/') {
        if (auto full = withRoot(*path)) {
            fileStatus->setPath(std::move(full));
        }
    }
    const auto target = fileStatus->getSymlinklink();
    if (target && !target->empty() && target->front() == '/') {
        if (auto full = withRoot(*target)) {
            fileStatus->setSymlink(std::move(full));
        }
    }
    return WfsStatus::OK();
}

// ---- store calls -----------------------------------------------------------------------

using WfsCmdStoreRequest::kNothing;
using WfsCmdStoreRequest::runMeta;

std::shared_ptr<WfsStatus> WfsCommandBase::listAccessPolicies(const Store& store,
                                                              std::shared_ptr<WdoListAccessPolicyResult>& result) {
    return runMeta(store, &WdoMetaOperation::listAccessPolicyOptions, &WdoMetaOperation::listAccessPolicyCall, kNothing,
                   [&](auto& call, auto&) { result = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::setFsPermission(const Store& store, const Path& path, int16_t permission) {
    return runMeta(
        store, &WdoMetaOperation::setPermissionOptions, &WdoMetaOperation::setPermissionCall,
        [&](auto& options) {
            options.path = path;
            options.permission = permission;
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::remove(const Store& store, const Path& path, bool recursive, bool& done) {
    return runMeta(
        store, &WdoMetaOperation::removeOptions, &WdoMetaOperation::removeCall,
        [&](auto& options) {
            options.path = path;
            options.recursive = recursive;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::mkdirs(const Store& store, const Path& path, int16_t permission,
                                                  bool& done) {
    return runMeta(
        store, &WdoMetaOperation::mkdirOptions, &WdoMetaOperation::mkdirCall,
        [&](auto& options) {
            options.path = path;
            options.createParent = true;
            options.permission = permission;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::mkdir(const Store& store, const Path& path, int16_t permission, bool& done) {
    return runMeta(
        store, &WdoMetaOperation::mkdirOptions, &WdoMetaOperation::mkdirCall,
        [&](auto& options) {
            options.path = path;
            options.createParent = false;
            options.permission = permission;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getContentSummary(const Store& store, const Path& path,
                                                             std::shared_ptr<WdoContentSummary>& summary) {
    return runMeta(
        store, &WdoMetaOperation::getContentSummaryOptions, &WdoMetaOperation::getContentSummaryCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { summary = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileStatus(const Store& store, const Path& path,
                                                         std::shared_ptr<WdoFileStatus>& status) {
    return runMeta(
        store, &WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { status = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::checkStoragePolicy(const Store& store, const Path& path,
                                                              std::shared_ptr<std::string>& answer) {
    return runMeta(
        store, &WdoMetaOperation::checkStoragePolicyOptions, &WdoMetaOperation::checkStoragePolicyCall,
        [&](auto& options) { options.path = path; }, [&](auto& call, auto&) { answer = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::listDirectory(const Store& store, const Path& path, bool recursive,
                                                         bool commandListing,
                                                         std::shared_ptr<WdoListDirResult>& listing) {
    return runMeta(
        store, &WdoMetaOperation::listDirOptions, &WdoMetaOperation::listDirCall,
        [&](auto& options) {
            options.path = path;
            options.recursive = recursive;
            options.setBool("WDO_LIST_OPTS_IS_CMD", commandListing);
        },
        [&](auto& call, auto&) { listing = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::setOwner(const Store& store, const Path& path, const Path& user,
                                                    const Path& group) {
    return runMeta(
        store, &WdoMetaOperation::setOwnerOptions, &WdoMetaOperation::setOwnerCall,
        [&](auto& options) {
            options.path = path;
            options.user = user;
            options.group = group;
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::rename(const Store& store, const Path& source, const Path& destination,
                                                  bool& done) {
    return runMeta(
        store, &WdoMetaOperation::renameOptions, &WdoMetaOperation::renameCall,
        [&](auto& options) {
            options.path = source;
            options.srcPath = source;
            options.dstPath = destination;
        },
        [&](auto& call, auto&) { done = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getWfsFileStatus(const Store& store, const Path& path,
                                                            std::shared_ptr<WfsFileStatus>& status) {
    return runMeta(
        store, &WdoMetaOperation::getFileStatusOptions, &WdoMetaOperation::getFileStatusCall,
        [&](auto& options) { options.path = path; },
        [&](auto& call, auto& ctx) {
            if (ctx.isOk()) {
                status = WfsUtil::convertWdoFileStatus(call.result);
            }
        });
}

namespace {

// One checksum request of the given type; the checksum is delivered, narrowed to the kind
// asked for, only on success.
template <class Checksum>
std::shared_ptr<WfsStatus> checksumOf(const std::shared_ptr<WfsStoreSystem>& store,
                                      const std::shared_ptr<std::string>& path, int8_t type, const int64_t* blockSize,
                                      std::shared_ptr<Checksum>& checksum) {
    return runMeta(
        store, &WdoMetaOperation::getFileChecksumOptions, &WdoMetaOperation::getFileChecksumCall,
        [&](auto& options) {
            options.path = path;
            options.checksumType = type;
            if (blockSize != nullptr) {
                options.setInt64("WDO_CHECKSUM_OPTS_BLOCK_SIZE", *blockSize);
            }
        },
        [&](auto& call, auto& ctx) {
            if (ctx.isOk()) {
                checksum = std::dynamic_pointer_cast<Checksum>(call.result);
            }
        });
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum2(const Store& store, const Path& path,
                                                            std::shared_ptr<WdoCompositeCrcFileChecksum>& checksum) {
    return checksumOf(store, path, 0, nullptr, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum(const Store& store, const Path& path,
                                                           std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum) {
    return checksumOf(store, path, 1, nullptr, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileChecksum(const Store& store, const Path& path, int64_t blockSize,
                                                           std::shared_ptr<WdoMD5MD5CRC32FileChecksum>& checksum) {
    return checksumOf(store, path, 1, &blockSize, checksum);
}

std::shared_ptr<WfsStatus> WfsCommandBase::exists(const Store& store, const Path& path, bool& found) {
    auto record = std::make_shared<WdoFileStatus>();
    auto status = getFileStatus(store, path, record);
    if (status->getCode() == WfsCode::Ok) {
        found = true;
        return status;
    }
    if (status->getCode() == WfsCode::FileNotFound) {
        found = false;
        return WfsStatus::OK();
    }
    return status;
}

std::shared_ptr<WfsStatus> WfsCommandBase::listDirectory(
    const Store& store, const Path& path, bool recursive, bool commandListing,
    std::shared_ptr<std::vector<std::shared_ptr<WdoFileStatus>>>& entries) {
    auto listing = std::make_shared<WdoListDirResult>();
    auto status = listDirectory(store, path, recursive, commandListing, listing);
    if (status->getCode() != WfsCode::Ok) {
        return status;
    }
    entries = listing ? listing->fileStatuses : nullptr;
    return WfsStatus::OK();
}

// ---- streams ----------------------------------------------------------------------------

using WfsCmdStoreRequest::runIo;

namespace {

constexpr int32_t kReadOpenFlags = 0x10000;

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::openReader(const Store& store, const Path& path,
                                                      std::shared_ptr<WdoIOContext>& io) {
    return runIo(
        store, nullptr, &WdoIOOperation::openOptions, &WdoIOOperation::openCall,
        [&](auto& options) {
            options.path = path;
            options.flags = kReadOpenFlags;
        },
        [&](auto& call, auto&) { io = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::openWriter(const Store& store, const Path& path,
                                                      std::shared_ptr<WdoIOContext>& io, int32_t flags,
                                                      int16_t permission, bool createParent, int32_t replication,
                                                      int64_t blockSize) {
    return runIo(
        store, nullptr, &WdoIOOperation::openOptions, &WdoIOOperation::openCall,
        [&](auto& options) {
            options.path = path;
            options.flags = flags;
            options.permission = permission;
            options.createParent = createParent;
            options.setInt32("WDO_CREATE_OPTS_REPLICATION", replication);
            options.setInt64("WDO_CREATE_OPTS_BLOCKSIZE", blockSize);
        },
        [&](auto& call, auto&) { io = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::read(const Store& store, std::shared_ptr<WdoIOContext> io, char* buffer,
                                                int length, int& bytesRead) {
    return runIo(
        store, io, &WdoIOOperation::readOptions, &WdoIOOperation::readCall,
        [&](auto& options) {
            options.buffer = buffer;
            options.length = static_cast<int64_t>(length);
        },
        // At most length bytes, so the count fits.
        [&](auto& call, auto&) { bytesRead = static_cast<int>(call.result); });
}

std::shared_ptr<WfsStatus> WfsCommandBase::append(const Store& store, std::shared_ptr<WdoIOContext> io,
                                                  const char* buffer, int length) {
    return runIo(
        store, io, &WdoIOOperation::writeOptions, &WdoIOOperation::writeCall,
        [&](auto& options) {
            options.buffer = buffer;
            options.length = static_cast<int64_t>(length);
        },
        kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::close(const Store& store, std::shared_ptr<WdoIOContext>& io) {
    return runIo(store, io, &WdoIOOperation::closeOptions, &WdoIOOperation::closeCall, kNothing, kNothing);
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileLength(const Store& store, std::shared_ptr<WdoIOContext>& io,
                                                         int64_t& length) {
    return runIo(store, io, &WdoIOOperation::getFileLengthOptions, &WdoIOOperation::getFileLengthCall, kNothing,
                 [&](auto& call, auto&) { length = call.result; });
}

std::shared_ptr<WfsStatus> WfsCommandBase::readHandle(const Store& store, const Path& path, const ChunkSink& callback) {
    std::shared_ptr<WdoIOContext> io;
    auto opened = openReader(store, path, io);
    if (opened->getCode() != WfsCode::Ok) {
        if (io) {
            close(store, io);
        }
        return opened;
    }
    int64_t length = 0;
    auto lengthStatus = getFileLength(store, io, length);
    if (length <= 0) {
        close(store, io);
        return lengthStatus;
    }
    const int size = length <= kReadChunkBytes ? static_cast<int>(length) : kReadChunkBytes;
    std::string buffer(static_cast<size_t>(size), '\0');
    int64_t remaining = length;
    int bytesRead = -1;
    auto result = read(store, io, buffer.data(), size, bytesRead);
    while (result->getCode() == WfsCode::Ok) {
        if (bytesRead < 1) {
            // The stream ended before the length it gave: the copy would be short.
            result = WfsStatus::IOError("the stream ended after " + std::to_string(length - remaining) + " of " +
                                        std::to_string(length) + " bytes");
            break;
        }
        auto taken =
            bytesRead < size ? callback(std::string(buffer.data(), static_cast<size_t>(bytesRead))) : callback(buffer);
        if (!taken->ok()) {
            result = taken;
            break;
        }
        remaining -= bytesRead;
        if (remaining < 1) {
            break;
        }
        bytesRead = -1;
        result = read(store, io, buffer.data(), size, bytesRead);
    }
    close(store, io);
    return result;
}

namespace {

enum class LocalKind { Missing, Directory, Other };

// What is at a local path, the path itself: a symbolic link is "Other", never its target, so
// a dangling link counts as present and a link to a directory is not taken for one.
LocalKind localKind(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return LocalKind::Missing;
    }
    return S_ISDIR(st.st_mode) ? LocalKind::Directory : LocalKind::Other;
}

std::shared_ptr<WfsStatus> localCopyFailure(int code, const std::string& message) {
    return std::make_shared<WfsStatus>(code, message);
}

// One plain component: no '/', not "." or "..", no NUL.
bool plainEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string systemError(int error) { return std::generic_category().message(error); }

// Removes the file a failed copy made, and only that one: the name must still hold the same
// regular file (device and inode) that the copy created.
void removeMadeFile(const std::string& path, const struct stat& made) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino) {
        ::unlink(path.c_str());
    }
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::readFile(Store store, const Path& sourcePath, Path destination,
                                                    const Path& entryName, bool overwrite, bool sourceIsDirectory,
                                                    bool destinationIsDirectory) {
    std::string dest = destination ? *destination : std::string();
    // The entry name comes from the store: it names one entry inside the destination and
    // can never lead out of it.
    if (entryName && !entryName->empty() && !plainEntryName(*entryName)) {
        return std::make_shared<WfsStatus>(WfsCode::InvalidArgument,
                                           "entry name is not a plain file name: " + shownWord(*entryName));
    }
    const std::string entry = entryName ? *entryName : std::string();
    const auto withSlash = [](const std::string& text) {
        return !text.empty() && text.back() == '/' ? text : text + "/";
    };
    if (destinationIsDirectory) {
        const auto kind = localKind(dest);
        if (kind == LocalKind::Other) {
            return localCopyFailure(WdoCode::FileAlreadyExists, dest + " exists as a file already");
        }
        if (kind == LocalKind::Missing) {
            WcomFileUtil::mkdirIfNotExists(dest.c_str(), 0755);
        }
        dest = withSlash(dest);
        if (localKind(dest) == LocalKind::Directory) {
            dest += entry;
            if (sourceIsDirectory) {
                if (!entry.empty() && localKind(dest) == LocalKind::Other) {
                    return localCopyFailure(WdoCode::FileAlreadyExists, "mkdir error");
                }
                return WcomFileUtil::mkdirIfNotExists(dest.c_str(), 0755)
                           ? WfsStatus::OK()
                           : localCopyFailure(WdoCode::FileAlreadyExists, "mkdir error");
            }
        }
    } else {
        if (localKind(dest) == LocalKind::Directory) {
            dest = withSlash(dest) + entry;
        }
        if (!dest.empty() && dest.back() == '/') {
            dest += entry;
        }
    }

    // A destination still ending with '/' names no file: it could not be opened, so nothing
    // is removed for it.
    if (dest.empty() || dest.back() == '/') {
        return localCopyFailure(WdoCode::IOError, "Cannot create the local destination file.");
    }
    if (localKind(dest) != LocalKind::Missing) {
        if (!overwrite) {
            return localCopyFailure(WdoCode::FileAlreadyExists, dest + " exists already");
        }
        // Removes a link itself, never what it points to.
        std::error_code ignored;
        std::filesystem::remove_all(dest, ignored);
    }
    const auto slash = dest.rfind('/');
    if (slash != std::string::npos) {
        WcomFileUtil::mkdirIfNotExists(dest.substr(0, slash + 1).c_str(), 0755);
    }
    // A new file only: whatever appeared at the place since (a link, a pipe, a device) is not
    // opened.
    const int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return localCopyFailure(WdoCode::IOError, "Cannot create the local destination file.");
    }
    struct stat made {};
    const bool madeKnown = ::fstat(fd, &made) == 0;
    auto status = readHandle(store, sourcePath, [fd, &dest](const std::string& chunk) -> std::shared_ptr<WfsStatus> {
        size_t done = 0;
        while (done < chunk.size()) {
            const auto n = ::write(fd, chunk.data() + done, chunk.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return localCopyFailure(WdoCode::IOError, "Failed to write the local destination file " + dest + ": " +
                                                              (n < 0 ? systemError(errno) : "nothing written"));
            }
            done += static_cast<size_t>(n);
        }
        return WfsStatus::OK();
    });
    // A close can still report a write that did not reach the disk.
    const int closed = ::close(fd);
    const int closeError = errno;
    if (closed != 0 && status->ok()) {
        status = localCopyFailure(
            WdoCode::IOError, "Failed to close the local destination file " + dest + ": " + systemError(closeError));
    }
    if (!status->ok() && madeKnown) {
        removeMadeFile(dest, made);
    }
    return status;
}

namespace {

// Runs attempt(path); when the path went through a symbolic link, resolves it once through
// the store and runs attempt again with the resolved path, whatever that gives.
template <class Attempt>
std::shared_ptr<WfsStatus> withLinkResolved(const std::shared_ptr<WfsStoreSystem>& store,
                                            const std::shared_ptr<std::string>& path, Attempt&& attempt) {
    auto status = attempt(path);
    if (status->code != WdoCode::UnresolvedPath) {
        return status;
    }
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    auto resolved = store->getWfsStoreContext()->resolveSymlink(ctx, path, nullptr, RESOLVE_SYMLINK_FULL);
    if (!ctx->isOk()) {
        return ctx->getWfsStatus();
    }
    return attempt(resolved);
}

template <class InnerCall, class Prepare, class Take>
std::shared_ptr<WfsStatus> runNamespaceCall(const std::shared_ptr<WfsStoreSystem>& store, Prepare&& prepare,
                                            Take&& take) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    auto call = std::make_shared<InnerCall>(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    prepare(*call);
    call->execute(ctx);
    if (ctx->isOk()) {
        take(*call);
    }
    return ctx->getWfsStatus();
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::setQuota(const Store& store, Path path, int32_t storageType,
                                                    int64_t nameSpaceQuota, int64_t storageSpaceQuota) {
    auto own = std::make_shared<std::string>(path ? *path : std::string());
    return withLinkResolved(store, own, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsSetQuotaCall>(
            store,
            [&](WfsSetQuotaCall& call) {
                call.setPath(CanonicalizePath(attemptPath));
                call.setStorageType(storageType);
                call.setNameSpace(nameSpaceQuota);
                call.setStorageSpace(storageSpaceQuota);
            },
            kNothing);
    });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getMigFileInfo(const Store& store, Path path,
                                                          std::shared_ptr<WdoFileStatus>& status) {
    return withLinkResolved(store, path, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsGetMigFileInfoCall>(
            store, [&](WfsGetMigFileInfoCall& call) { call.setPath(CanonicalizePath(attemptPath)); },
            [&](WfsGetMigFileInfoCall& call) { status = call.getFileStatus(); });
    });
}

std::shared_ptr<WfsStatus> WfsCommandBase::getFileStatusExt(const Store& store, Path path,
                                                            std::shared_ptr<WfsFileStatus>& status) {
    return withLinkResolved(store, path, [&](const Path& attemptPath) {
        return runNamespaceCall<WfsGetFileInfoExtCall>(
            store, [&](WfsGetFileInfoExtCall& call) { call.setPath(CanonicalizePath(attemptPath)); },
            [&](WfsGetFileInfoExtCall& call) {
                status = call.getFileStatus();
                prependRootUri4TqrPath(attemptPath, status);
            });
    });
}

// ---- client start-up -------------------------------------------------------------------

namespace {

constexpr const char* kProgramName = "wiraxfs";

WcomLogging* createDefaultLoggingFunction() { return new WcomFileLogging(); }

std::shared_ptr<WfsStatus> failure(WfsCode code, const std::string& message) {
    return std::make_shared<WfsStatus>(code, message);
}

// A URI as error texts and log lines may show it: its user info hidden.
std::string shownUri(const std::string& uri) { return WcomSecretMask::maskUrl(uri); }

// The environment variable that overrides a configuration key.
std::string environmentNameOf(const std::string& key) {
    std::string name;
    for (const char c : key) {
        name.push_back(c == '.' || c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

// A fresh store configuration holding the same keys, so that what one store's start-up
// writes into it (its bucket's overrides) never reaches another store.
std::shared_ptr<WfsStoreConfig> copyOf(const std::shared_ptr<WfsStoreConfig>& config) {
    auto copy = std::make_shared<WfsStoreConfig>();
    for (const auto& [key, value] : config->getAll()) {
        copy->setString(key, value);
    }
    return copy;
}

}  // namespace

std::shared_ptr<WfsStatus> WfsCommandBase::initFileSystem(const std::shared_ptr<std::string>& uri,
                                                          std::shared_ptr<WfsStoreSystem>& store) {
    // Credentials on a command line end up in process listings and shell histories.
    if (extraConf) {
        for (const auto& [key, value] : *extraConf) {
            if (WcomSecretMask::isSecretKey(key)) {
                return failure(WfsCode::InvalidArgument,
                               "Secret key " + shownWord(key) +
                                   " is not accepted through --extraConf: set it in wiraxfs.cfg or in the environment "
                                   "variable " +
                                   shownWord(environmentNameOf(key)));
            }
        }
    }
    auto options = std::make_shared<WfsCmdOptions>(std::make_shared<WcomArguments>());
    if (!options->loadConfig()) {
        return failure(WfsCode::IOError, "load config failed");
    }
    auto storeConfig = std::make_shared<WfsStoreConfig>();
    for (const auto& [key, value] : options->getConfMap()) {
        storeConfig->setString(key, value);
    }
    if (extraConf) {
        for (const auto& [key, value] : *extraConf) {
            storeConfig->setString(key, value);
        }
    }
    SyncLogger::initWith(__FILE__, __LINE__, options->getOptionsName(), true);
    WcomLoggingConf record(options->getLogDir(), options->getOptionsName(), options->getLogLevel(),
                           options->getLogVerbose(), options->isLogSync(), options->isAsyncLogger(), true,
                           options->isLogCleanerEnabled(), options->getVersion(), options->getGitRevision());
    if (!WcomLogging::initWith(record, createDefaultLoggingFunction)) {
        return failure(WfsCode::IOError, "init WcomLogging failed");
    }
    initLogging(storeConfig);
    std::shared_ptr<std::string> realUri;
    auto status = InitRealUri(storeConfig, uri, realUri);
    if (!status->ok()) {
        return status;
    }
    return createRealSystem(realUri, storeConfig, store);
}

void WfsCommandBase::initLogging(const std::shared_ptr<WdoOptions>& options) {
    if (options->getString("logger.appender", "").find("file") == std::string::npos) {
        return;
    }
    WcomLoggingConf record;
    record.logDir = std::make_shared<std::string>(options->getString("logger.dir", "/tmp/wiraxfssdk-log"));
    record.programName = std::make_shared<std::string>(options->getString("logger.program", "wiraxfssdk"));
    record.syncFlush = options->getBool("logger.sync", true);
    record.logLevel = options->getInt32("logger.level", 99);
    record.verboseLevel = options->getInt32("logger.verbose", 1);
    record.enableCleaner = options->getBool("logger.cleaner.enable", false);
    record.enableMinicore = options->getBool("logger.minicore.enable", false);
    record.maxFiles = 3;
    record.optimizeQueue = false;
    record.pattern = std::make_shared<std::string>("%L%m%d %H:%M:%S.%f %t %@] %v");
    WcomLogging::initWith(record, [] { return static_cast<WcomLogging*>(new WcomFileLogging()); });
}

std::shared_ptr<WfsStatus> WfsCommandBase::createRealSystem(std::shared_ptr<std::string> realUri,
                                                            std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                            std::shared_ptr<WfsStoreSystem>& store) {
    if (!realUri || !(realUri->starts_with("kvy:") || realUri->starts_with("tqr:"))) {
        return failure(WfsCode::InvalidArgument, "The real path must point to an KVY-HDFS bucket");
    }
    if (!updateConf(storeConfig, realUri)->ok()) {
        return failure(WfsCode::Corruption, "create KVY-HDFS system failed for path " + shownUri(*realUri));
    }
    std::string userFailure;
    auto user = getLocalUser(userFailure);
    if (!user) {
        return failure(WfsCode::IOError, userFailure);
    }
    auto created = std::make_shared<WfsStoreSystem>(storeConfig, realUri);
    auto ctx = created->createWfsStoreHandleCtx(nullptr);
    created->init(ctx, user);
    if (ctx->isOk()) {
        store = created;
    }
    return ctx->getWfsStatus();
}

std::shared_ptr<WfsStatus> WfsCommandBase::updateConf(std::shared_ptr<WdoOptions> options,
                                                      const std::shared_ptr<std::string>& uri) {
    const WcomFastUrl url(uri ? *uri : std::string());
    if (!url.isValid()) {
        const std::string message = "uri invalid, uri: " + shownUri(uri ? *uri : std::string());
        LOG(ERROR) << message;
        return failure(WfsCode::InvalidPath, message);
    }
    const std::string bucket = url.getBucket();
    if (bucket.empty()) {
        return WfsStatus::OK();
    }
    const std::string scheme = url.getScheme();
    const std::string general = "fs." + scheme;
    const std::string perBucket = general + ".bucket." + bucket;
    const auto copyIfSet = [&](const char* suffix) {
        const std::string value = options->getString(perBucket + suffix, "");
        if (!value.empty()) {
            options->setString(general + suffix, value);
        }
    };
    copyIfSet(".endpoint");
    const bool kvy = scheme == "kvy";
    const char* secretSuffix = kvy ? ".accessKeySecret" : ".secret.key";
    const char* tokenSuffix = kvy ? ".securityToken" : ".session.token";
    const std::vector<const char*> suffixes =
        kvy ? std::vector<const char*>{".accessKeyId",       ".accessKeySecret",
                                       ".securityToken",     ".second.level.domain.enable",
                                       ".marshvault.enable", ".provider.endpoint",
                                       ".provider.format"}
            : std::vector<const char*>{".access.key", ".secret.key", ".session.token"};
    for (const char* suffix : suffixes) {
        if (std::string_view(suffix) == tokenSuffix) {
            // The token belongs to the bucket's key pair: a pair given without one must not
            // run with the scheme-wide token of another account.
            if (!options->getString(perBucket + secretSuffix, "").empty()) {
                options->setString(general + suffix, options->getString(perBucket + suffix, ""));
            }
        } else {
            copyIfSet(suffix);
        }
    }
    return WfsStatus::OK();
}

std::shared_ptr<WdoLoginUser> WfsCommandBase::getLocalUser(std::string& failureText) {
    const uid_t uid = geteuid();
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size == -1) {
        failureText =
            "Invalid input: \"sysconf\" function failed to get the configure with key \"_SC_GETPW_R_SIZE_MAX\".";
        return nullptr;
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        failureText = "Invalid input: effective user name cannot be found with UID.";
        return nullptr;
    }
    return std::make_shared<WdoLoginUser>(std::make_shared<std::string>(entry.pw_name ? entry.pw_name : ""),
                                          std::make_shared<std::string>("SIMPLE"));
}

// ---- root URIs and access policies -----------------------------------------------------

std::shared_ptr<WfsStatus> WfsCommandBase::InitRealUri(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                       const std::shared_ptr<std::string>& uri,
                                                       std::shared_ptr<std::string>& realUri) {
    if (!uri || uri->empty()) {
        return failure(WfsCode::InvalidArgument, "Init uri is empty.");
    }
    auto status = initRootPolicies(storeConfig, uri);
    if (!status->ok()) {
        return status;
    }
    auto candidate = uri;
    if (rootPoliciesEnabled) {
        if (auto key = findMatchingRootPolicy(uri)) {
            candidate = WcomUtil::maybeAddTrailingSlash(std::make_shared<std::string>(rootPolicyMap.at(*key)));
        }
    }
    if (!WcomFastUrl(*candidate).isValid()) {
        return failure(WfsCode::InvalidArgument, "Init real path is invalid: " + shownUri(*candidate));
    }
    realUri = candidate;
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsCommandBase::initRootPolicies(std::shared_ptr<WfsStoreConfig>& storeConfig,
                                                            const std::shared_ptr<std::string>&) {
    const auto roots = WdoStrUtil::splitString(storeConfig->getString("fs.accessPolicies.discovery", ""), ",");
    if (roots && !roots->empty()) {
        rootPoliciesEnabled = true;
    }
    for (const auto& root : roots ? *roots : WdoStrUtil::StringList{}) {
        const WcomFastUrl url(root ? *root : std::string());
        if (!url.isValid()) {
            return failure(WfsCode::NotImplemented, "Should set KVY-HDFS bucket root in fs.accessPolicies.discovery");
        }
        if (url.getPath() != "/") {
            return failure(WfsCode::InvalidPath, "Should set bucket root in fs.accessPolicies.discovery");
        }
        // Each root's store starts from its own copy, so its bucket's keys stay with it.
        auto rootConfig = copyOf(storeConfig);
        std::shared_ptr<WfsStoreSystem> rootStore;
        auto status = createRealSystem(root, rootConfig, rootStore);
        if (!status->ok()) {
            return status;
        }
        std::shared_ptr<WdoListAccessPolicyResult> result;
        status = listAccessPolicies(rootStore, result);
        if (!status->ok()) {
            return status;
        }
        if (!result || !result->accessPolicies || result->accessPolicies->empty()) {
            continue;
        }
        const auto rootKey = getNormalizedPath(root);
        for (const auto& policy : *result->accessPolicies) {
            if (!policy || policy->policyType != 1) {
                continue;
            }
            if (!policy->policyStr) {
                LOG(WARNING) << "Root policy path is empty.";
                continue;
            }
            const auto policyKey = getNormalizedPath(policy->policyStr);
            if (rootPolicyMap.try_emplace(*policyKey, *rootKey).second) {
                continue;
            }
            if (!storeConfig->getBool("fs.accessPolicies.allowConflictPolicies", false)) {
                return failure(WfsCode::InvalidArgument, "Conflict root policies");
            }
            LOG(WARNING) << "Encountered conflict root policies, ignoring " << *policyKey;
        }
    }
    return WfsStatus::OK();
}

std::shared_ptr<std::string> WfsCommandBase::findMatchingRootPolicy(const std::shared_ptr<std::string>& path) {
    if (!rootPoliciesEnabled || rootPolicyMap.empty()) {
        return nullptr;
    }
    std::shared_ptr<std::string> best;
    for (const auto& [key, root] : rootPolicyMap) {
        auto candidate = std::make_shared<std::string>(key);
        if (rootPolicyMatches(path, candidate) && (!best || key.size() > best->size())) {
            best = candidate;
        }
    }
    return best;
}

bool WfsCommandBase::rootPolicyMatches(const std::shared_ptr<std::string>& path,
                                       const std::shared_ptr<std::string>& policy) {
    if (!path || !policy) {
        return !path && !policy;
    }
    return path->starts_with(*policy + "/") || *path == *policy;
}

std::shared_ptr<std::string> WfsCommandBase::getRealPath(std::shared_ptr<std::string>& path) {
    const auto key = findMatchingRootPolicy(path);
    if (!rootPoliciesEnabled || !key) {
        return nullptr;
    }
    const std::string& root = rootPolicyMap.at(*key);
    return std::make_shared<std::string>(root + path->substr(key->size()));
}
