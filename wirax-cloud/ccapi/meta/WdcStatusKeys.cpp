#include "wirax-cloud/ccapi/meta/WdcStatusKeys.h"

#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerCall.h"
#include "wirax-cloud/core/meta/call/WdcGetFileStatusInnerResponse.h"

std::shared_ptr<WdcGetFileStatusInnerCall> wdcStatusLookup(const WdcMetaCallFrame& frame,
                                                           const std::shared_ptr<std::string>& path,
                                                           const WdcStatusKeys& keys) {
    auto lookup = frame.make<WdcGetFileStatusInnerCall>();
    lookup->setBucket(frame.bucket());
    lookup->setPath(path);
    lookup->setVersions(keys.versions);
    lookup->setLsExtended(keys.extended);
    lookup->setListType(frame.listType());
    lookup->setSkipListCheck(keys.skipListCheck);
    return lookup;
}

std::shared_ptr<WdcGetFileStatusInnerResponse> wdcLookUpStatus(WdcMetaCallFrame& frame,
                                                               const std::shared_ptr<std::string>& path,
                                                               const WdcStatusKeys& keys, const std::string& word) {
    auto lookup = wdcStatusLookup(frame, path, keys);
    if (!frame.run(*lookup, word)) {
        return nullptr;
    }
    return lookup->getResponse();
}
