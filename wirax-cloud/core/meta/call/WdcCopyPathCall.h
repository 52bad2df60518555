#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/meta/call/WdcCopyPathInnerCall.h"
#include "wirax-cloud/core/object/WdcObjectHttpBaseCall.h"

class WdcStoreHandleCtx;
class WdoAtomicRenameInfo;

// The entry of a rename or copy inside one bucket. A source whose last name ends in one
// "*" (and holds no other) is a pattern: the directory before it is listed one level, the
// names that begin with the pattern's stem are taken (at the bucket root the whole key is
// the name; with ignoreHidden names beginning with "_" or "." are left), and each match is
// checked and moved one after another by its own single-path call (WdcCopyPathInnerCall).
// Every other source, "*", "?" and "[" included, is one literal path. Patterns are refused
// for atomic renames (4001). On the pattern road a destination that is taken stops the
// road with 4105, or with appendName gets "_copy" appended until a free name is found, at
// most kMaxCopySuffixes times; a failed listing gives 4112; the first failure of the road
// is its outcome (what moved before it stays). The outcome is the context's status. One
// execution on the caller's thread.
class WdcCopyPathCall : public WdcObjectHttpBaseCall {
public:
    static constexpr int kMaxCopySuffixes = 100;

    explicit WdcCopyPathCall(std::shared_ptr<WdcObjectHttpOptions> options);
    ~WdcCopyPathCall() override;

    void setBucket(StringPtr bucket);
    void setSrcPath(StringPtr v) { request->srcPath = std::move(v); }
    void setDstPath(StringPtr v) { request->dstPath = std::move(v); }
    void setBatchSize(int32_t v) { request->batchSize = v; }
    void setListType(int32_t v) { request->listType = v; }
    void setAtomic(bool v) { request->atomic = v; }
    void setIgnoreHidden(bool v) { ignoreHidden = v; }
    void setAppendName(bool v) { appendName = v; }
    void setPrefixMove(bool v) { request->prefixMove = v; }
    void setQuiet(bool v) { request->quiet = v; }
    void setCleanSrc(bool v) { request->cleanSrc = v; }
    void setCleanSrcVersions(bool v) { request->cleanSrcVersions = v; }
    void setAtomicRenameInfo(std::shared_ptr<WdoAtomicRenameInfo> v) { request->atomicRenameInfo = std::move(v); }
    void setLockServiceFactory(WdcCopyPathInnerCall::LockServiceFactory factory) {
        lockServiceFactory = std::move(factory);
    }

    void execute(std::shared_ptr<WdcStoreHandleCtx>& ctx);

    // The final destination of a single path (with the source's name appended when the
    // destination was a directory).
    const StringPtr& getDstPath() const { return request->dstPath; }

    // The stem of a pattern: the last name less its trailing "*", when the path is one.
    static bool patternStem(const StringPtr& srcPath, std::string& parent, std::string& stem);

private:
    bool resolvePattern(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& parent, const std::string& stem,
                        std::vector<StringPtr>& paths);
    bool checkPatternDestination(std::shared_ptr<WdcStoreHandleCtx>& ctx, const StringPtr& src, StringPtr& dst);
    void runPattern(std::shared_ptr<WdcStoreHandleCtx>& ctx, const std::string& parent, const std::string& stem);
    std::shared_ptr<WdcCopyPathInnerCall> makeInner(const StringPtr& src, const StringPtr& dst) const;

    std::shared_ptr<WdcCopyPathInnerRequest> request;
    bool ignoreHidden = false;
    bool appendName = false;
    std::shared_ptr<WdcObjectHttpOptions> srcOptions;
    std::shared_ptr<WdcObjectHttpOptions> dstOptions;
    WdcCopyPathInnerCall::LockServiceFactory lockServiceFactory;
};
