#pragma once

#include <memory>

#include "wirax-store/core/WdoListDirCall.h"

class WdcListPathResponse;
class WdcUrl;

// listDir of the object store: one path listing of the record's path (a file lists as
// itself; a directory one level deep or, recursive, everything below it; whole or, iterative,
// one page with the next page's position) turned into store-layer file statuses. Each
// status's path is the listed URL, without user info, with the entry's key as its path; its
// class code follows the URL's scheme ("kvy" or S3 names). A page size of 0 or below, or
// one that does not fit 32 bits, is refused. The result exists only after a successful
// listing.
class WdcListDirCall : public WdoListDirCall {
public:
    using WdoListDirCall::WdoListDirCall;

    void execute(std::shared_ptr<WdoStoreHandleCtx> ctx) override;

    // The statuses of a successful path listing of the directory `url`, as the call's result.
    void convertToListResult(const std::shared_ptr<WdcUrl>& url, const WdcListPathResponse& response);
};
