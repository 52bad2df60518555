/*
 * Rewrites two fields of a path's migration record by a read, a change in memory and a write of
 * the whole record. doRun checks the three arguments, opens the store and turns both names into
 * ids before it reads anything, so a name it does not know leaves the record untouched.
 * createMigFileInfo then sends the changed record back.
 */
#include "wfs-tools-nextarch/wiraxfsck/WfsCreateMigFileInfoCommand.h"

#include <array>
#include <string_view>
#include <utility>

#include "wfs-client-nextarch/ccapi/common/WfsStoreContext.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreHandleCtx.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/meta/call/WfsCreateMigFileInfoCall.h"
#include "wirax-store/core/WdoFileStatus.h"
#include "wirax-store/core/WdoStrUtil.h"

namespace {

// The cold policies and the standard one share their ids between the two tables.
constexpr std::array<std::pair<std::string_view, int32_t>, 5> kCloudPolicies{{
    {"CLOUD_STD", 65},
    {"CLOUD_IA", 66},
    {"CLOUD_AR", 67},
    {"CLOUD_COLD_AR", 68},
    {"CLOUD_DEEP_COLD_AR", 69},
}};

// The five shared names are tried first, then the one name that means 0 for the caller's table. So
// "cloud_ia" gives 66 for a policy and for a state, while "UNKNOWN" gives 0 as a state but -1 as a
// policy.
int32_t idOf(const std::string& name, std::string_view zeroName) {
    for (const auto& [policy, id] : kCloudPolicies)
        if (WdoStrUtil::equalsIgnoreCase(name, std::string(policy))) return id;
    return WdoStrUtil::equalsIgnoreCase(name, std::string(zeroName)) ? 0 : -1;
}

}  // namespace

WfsCreateMigFileInfoCommand::WfsCreateMigFileInfoCommand() : WfsCommandBase(0) {}

std::shared_ptr<WfsCommandBase::WordList> WfsCreateMigFileInfoCommand::getOptions() { return makeWordList({}); }

std::shared_ptr<WfsCommandBase::WordList> WfsCreateMigFileInfoCommand::getParams() {
    return makeWordList({"-path", "-policy", "-state"});
}

int32_t WfsCreateMigFileInfoCommand::getStoragePolicyId(const std::string& name) { return idOf(name, "UNSPECIFIED"); }

int32_t WfsCreateMigFileInfoCommand::getFsStateId(const std::string& name) { return idOf(name, "UNKNOWN"); }

std::shared_ptr<WfsStatus> WfsCreateMigFileInfoCommand::doRun() {
    auto path = getParam("-path");
    auto policy = getParam("-policy");
    auto state = getParam("-state");
    if (!path || path->empty()) return WfsStatus::InvalidArgument("Argument path is empty.");
    if (!policy || policy->empty()) return WfsStatus::InvalidArgument("Argument policy is empty.");
    if (!state || state->empty()) return WfsStatus::InvalidArgument("Argument state is empty.");
    std::shared_ptr<WfsStoreSystem> store;
    auto status = initFileSystem(path, store);
    if (!status->ok()) return status;
    // 0 is a valid id, so only a negative value marks an unknown name; a test for <= 0 would
    // refuse "UNSPECIFIED".
    const int32_t policyId = getStoragePolicyId(*policy);
    if (policyId < 0) return std::make_shared<WfsStatus>(WdoCode::ArgumentError, "Input ERROR: InValid PolicyName");
    const int32_t stateId = getFsStateId(*state);
    if (stateId < 0) return std::make_shared<WfsStatus>(WdoCode::ArgumentError, "Input ERROR: InValid FsState");
    std::shared_ptr<WdoFileStatus> info;
    status = getMigFileInfo(store, path, info);
    if (!status->ok()) return status;
    // An OK status does not prove that a record came back, and the lines below dereference it.
    if (!info) return WfsStatus::IOError("No migration info returned for " + escapeControls(*path));
    // Only these two fields change; the rest of the record goes back as it was read.
    info->fsState = stateId;
    info->storagePolicy = policyId;
    return createMigFileInfo(store, path, info);
}

std::shared_ptr<WfsStatus> WfsCreateMigFileInfoCommand::createMigFileInfo(
    const Store& store, const Path& path, const std::shared_ptr<WdoFileStatus>& fileStatus) {
    auto ctx = store->createWfsStoreHandleCtx(nullptr);
    WfsCreateMigFileInfoCall call(store->getWfsStoreContext()->getWfsHttpOptions(nullptr, false));
    call.setPath(CanonicalizePath(path));
    call.setFileStatus(fileStatus);
    call.execute(ctx);
    // The call's outcome is taken from the context it ran with, so `ctx` must be the one passed to
    // execute.
    return ctx->getWfsStatus();
}
