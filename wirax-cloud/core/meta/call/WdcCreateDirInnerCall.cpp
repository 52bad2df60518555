/*
 * Creates a directory in an object store by probing path levels from the deepest upwards, then
 * putting marker objects from the highest chosen level back down. The list of levels links the two
 * phases: index 0 is the directory itself, and a larger index is nearer the root. Probes and puts
 * run one after another on the same context, so its status decides after each request whether to
 * go on and is also the final outcome.
 */
#include "wirax-cloud/core/meta/call/WdcCreateDirInnerCall.h"

#include <string>
#include <vector>

#include "wirax-base/core/CommonTimer.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/ccapi/common/WdcObjectStatus.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"
#include "wirax-cloud/core/object/call/WdcPutObjectInnerCall.h"
#include "wirax-store/core/WdoStatus.h"

namespace {

using StringPtr = std::shared_ptr<std::string>;

constexpr int64_t kNoModifyTime = -1;

StringPtr createDirText(std::string text) { return std::make_shared<std::string>(std::move(text)); }

// The levels of `path` as paths with a leading "/", the directory first: "a/b/c" gives
// "/a/b/c", "/a/b", "/a"; the root is never a level.
std::vector<StringPtr> levelsOf(const StringPtr& path) {
    std::vector<StringPtr> levels;
    // A null or empty path gives no levels, so execute sends no request and leaves the context as
    // it was.
    if (!path || path->empty()) return levels;
    auto level = WdcUtils::pathToLegalPath(createDirText("/" + *path));
    while (level && !level->empty() && *level != "/") {
        levels.push_back(level);
        level = WdcUtils::getParent(level);
    }
    return levels;
}

}  // namespace

// The request exists from construction on because the setters write through it before execute
// runs.
WdcCreateDirInnerCall::WdcCreateDirInnerCall(std::shared_ptr<WdcObjectHttpOptions> options)
    : WdcObjectHttpBaseCall(std::move(options)),
      request(std::make_shared<WdcCreateDirInnerRequest>()),
      response(std::make_shared<WdcCreateDirInnerResponse>()) {}

WdcCreateDirInnerCall::~WdcCreateDirInnerCall() = default;

void WdcCreateDirInnerCall::execute(std::shared_ptr<WdcStoreHandleCtx>& ctx) {
    if (!getHttpClientService()) {
        ctx->setError(WdoCode::InvalidParameter,
                      "Failed to get WdcObjectClientService, please check your configuration.");
        return;
    }
    const auto& path = request->getPath();
    VLOG(99) << "Create kvy directory " << (path ? *path : std::string("<null>"));
    CommonTimer timer;
    const auto levels = levelsOf(path);
    // The walk: the first level that exists bounds what is written.
    int highest = static_cast<int>(levels.size()) - 1;
    for (size_t k = 0; k < levels.size(); ++k) {
        const auto& level = levels[k];
        WdcGetFileStatusInnerCall probe(options);
        probe.setBucket(request->getBucket());
        probe.setPath(level);
        probe.setSkipListCheck(true);
        probe.execute(ctx);
        if (!ctx->isOk()) {
            if (ctx->getStatus()->isFileNotFound()) {
                // The next probe and the caller share this context, so an expected "not found"
                // must not remain as its status.
                ctx->clear();
                continue;
            }
            VLOG(1) << "Cannot make directory for path " << *level << ", its status failed: " << ctx->getStatus()->code;
            return;
        }
        const auto& found = *probe.getResponse();
        if (!found.getIsFolder()) {
            const bool itself = k == 0;
            VLOG(1) << "Cannot make directory for path " << *level
                    << (itself ? " since it is a file" : " parent not directory");
            ctx->setStatus(std::make_shared<WdcObjectStatus>(
                itself ? WdoCode::FileAlreadyExists : 4110,
                createDirText((itself ? "File already exists: " : "Parent not directory: ") + *level)));
            return;
        }
        // With levels /a/b/c, /a/b, /a and only /a present, k is 2: a modify time gives 1, so /a/b
        // and /a/b/c are written; without one it stays 2 and /a is written too. If the directory
        // itself is found with a modify time, the result is -1 and, with createParent, nothing is
        // written. The index is signed for this case.
        highest = static_cast<int>(k) - (found.getModifyTime() == kNoModifyTime ? 0 : 1);
        break;
    }
    // Without createParent only the directory's own marker is written, whatever the walk found.
    const int first = request->isCreateParent() ? highest : (levels.empty() ? -1 : 0);
    // Going down in index writes parents before children, so a failed put never leaves a new
    // marker below a level still waiting for its own.
    for (int k = first; k >= 0; --k) {
        const auto marker = WdcUtils::maybeAddTrailingSlash(WdcUtils::pathToKvyPath(levels[k]));
        WdcPutObjectInnerCall put(options);
        put.setBucket(request->getBucket());
        put.setObject(marker);
        put.setMetaInfo(request->getMetaInfo());
        put.execute(ctx);
        if (!ctx->isOk()) {
            VLOG(1) << "Failed to put directory " << *marker << ", error code: " << ctx->getStatus()->code
                    << ", error message: " << (ctx->getStatus()->message ? *ctx->getStatus()->message : "<null>");
            return;
        }
    }
    VLOG(99) << "Successfully create kvy directory " << (path ? *path : std::string("<null>")) << " time "
             << timer.elapsed2();
}
