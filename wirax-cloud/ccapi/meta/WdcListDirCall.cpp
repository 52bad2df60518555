#include "wirax-cloud/ccapi/meta/WdcListDirCall.h"

#include <string>
#include <vector>

#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/ccapi/meta/WdcMetaCallFrame.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/meta/call/WdcListPathCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoListDirResult.h"
#include "wirax-store/core/WdoObjectSummary.h"

namespace {

constexpr int32_t kListedDirectory = 1;
constexpr int32_t kListedFile = 2;
constexpr int32_t kListedSymlink = 3;
constexpr int32_t kListedOnline = 2;
constexpr int32_t kOlderVersion = 1;
constexpr int32_t kOlderDeleteMarker = 3;

const char* listFlag(bool value) { return value ? "1" : "0"; }

int32_t versionStateOf(const WdoObjectSummary& entry, bool versions) {
    if (!versions || entry.isLatest()) return 0;
    return entry.isDeleteMarker() ? kOlderDeleteMarker : kOlderVersion;
}

// The two texts of one entry's path ("/" key and root "/" key).
struct EntryTexts {
    std::string path;
    std::string text;
};

// The records of a listing's entries, each kind made in blocks of a few hundred entries: a
// large directory has one of each per entry, and one allocation apiece was most of a
// listing's cost. Every entry's pointers share their block, so a record kept by a caller
// keeps its block of that kind. Statuses point into a block of paths and paths into a block
// of texts, never the other way, so the blocks own no cycle. A block is small enough to be
// reused from the heap rather than mapped afresh for every listing.
constexpr size_t kEntriesPerBlock = 256;

template <class T>
struct EntryBlock {
    std::vector<T> records;
    // Reserved in full: no record moves once a pointer to it is handed out.
    EntryBlock() { records.reserve(kEntriesPerBlock); }
    bool full() const { return records.size() == kEntriesPerBlock; }
};

std::string joined(const std::string& head, const std::string& tail) {
    std::string out;
    out.reserve(head.size() + tail.size());
    out.append(head).append(tail);
    return out;
}

}  // namespace

void WdcListDirCall::execute(std::shared_ptr<WdoStoreHandleCtx> ctx) {
    WdcMetaCallFrame frame(ctx, options);
    if (!frame.ok() || !options || !frame.resolve(options->path) || !frame.readOptions(*options)) {
        return;
    }
    const auto& key = frame.key();
    frame.begin("ListDir " + WdcMetaCallFrame::shown(key) + " recursive " + listFlag(options->recursive) + " detail " +
                listFlag(options->detail) + " iterative " + listFlag(options->iterative) + " maxKeys " +
                std::to_string(options->maxKeys) + " listType " + std::to_string(frame.listType()));
    auto listing = frame.make<WdcListPathCall>();
    listing->setBucket(frame.bucket());
    listing->setPath(key);
    listing->setRecursive(options->recursive);
    listing->setDetail(options->detail);
    listing->setMaxKeys(options->maxKeys);
    listing->setIterative(options->iterative);
    if (options->marker) listing->setMarker(options->marker);
    listing->setVersions(options->versions);
    if (options->versionIdMarker) listing->setVersionIdMarker(options->versionIdMarker);
    listing->setListType(frame.listType());
    if (options->continuationToken && !options->continuationToken->empty()) {
        listing->setContinuationToken(options->continuationToken);
    }
    if (!frame.run(*listing, "ListDir")) return;
    convertToListResult(frame.url(), *listing->getResponse());
    frame.succeed("Successfully ListDir with prefix " + WdcMetaCallFrame::shown(key) + " in bucket " +
                  WdcMetaCallFrame::shown(frame.bucket()) + " recursive " + listFlag(options->recursive) + " result " +
                  std::to_string(result->fileStatuses->size()));
}

void WdcListDirCall::convertToListResult(const std::shared_ptr<WdcUrl>& url, const WdcListPathResponse& response) {
    // Every entry's path is the listed URL with the entry's key: the URL's parts are shared,
    // never parsed again; the template leaves out the two texts each entry gets its own of.
    WdoPath entryPath(*url);
    const std::string root = *WdoPath(entryPath).getRoot() + "/";
    entryPath.path.reset();
    entryPath.text.reset();
    const std::string ownMarker = (url->objectPath ? *url->objectPath : std::string()) + "/";
    const bool kvyClasses = url->scheme && *url->scheme == "kvy";
    const bool versions = options->versions;
    auto statuses = std::make_shared<std::vector<std::shared_ptr<WdoFileStatus>>>();
    const auto& entries = *response.getObjectList();
    statuses->reserve(entries.size());
    std::shared_ptr<EntryBlock<EntryTexts>> textBlock;
    std::shared_ptr<EntryBlock<WdoPath>> pathBlock;
    std::shared_ptr<EntryBlock<WdoFileStatus>> statusBlock;
    for (const auto& entry : entries) {
        const auto& key = entry->getKey();
        if (!key || key->empty() || *key == ownMarker) continue;
        if (!statusBlock || statusBlock->full()) {  // the three fill in step
            textBlock = std::make_shared<EntryBlock<EntryTexts>>();
            pathBlock = std::make_shared<EntryBlock<WdoPath>>();
            statusBlock = std::make_shared<EntryBlock<WdoFileStatus>>();
        }
        auto& texts = textBlock->records.emplace_back(EntryTexts{joined("/", *key), joined(root, *key)});
        auto& path = pathBlock->records.emplace_back(entryPath);
        path.path = std::shared_ptr<std::string>(textBlock, &texts.path);
        path.text = std::shared_ptr<std::string>(textBlock, &texts.text);
        auto& record = statusBlock->records.emplace_back();
        std::shared_ptr<WdoFileStatus> status(statusBlock, &record);
        status->path = std::shared_ptr<WdoPath>(pathBlock, &path);
        status->type = entry->isDir() ? kListedDirectory : entry->isSymlink() ? kListedSymlink : kListedFile;
        status->size = entry->getSize();
        status->mtime = entry->getLastModified();
        status->etag = entry->getEtag();
        status->restoreStatus = WdcStoreContext::getRestoreStatus(entry->getRestoreStatus());
        status->restoreExpires = entry->getRestoreExpires();
        status->storageState = kListedOnline;
        const auto storageClass = entry->getStorageClass();
        if (storageClass && !storageClass->empty()) {
            status->storageClass = kvyClasses ? WdcStoreContext::getStorageClass(storageClass)
                                              : WdcStoreContext::getS3StorageClass(storageClass);
        }
        auto versionId = entry->getVersionId();
        if (versionId && !versionId->empty()) status->versionId = std::move(versionId);
        status->versionState = versionStateOf(*entry, versions);
        statuses->push_back(std::move(status));
    }
    auto listed = std::make_shared<WdoListDirResult>();
    listed->fileStatuses = std::move(statuses);
    listed->truncated = response.isTruncated();
    listed->nextMarker = response.getNextMarker();
    listed->nextVersionIdMarker = response.getNextVersionIdMarker();
    listed->nextContinuationToken = response.getNextContinuationToken();
    result = std::move(listed);
}
