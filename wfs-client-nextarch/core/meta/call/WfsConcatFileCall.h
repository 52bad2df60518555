#pragma once

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsConcatFileRequest.h"
#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wfs-client-nextarch/core/meta/response/WfsConcatFileResponse.h"

// Joins source files into a target file (concatFile). The target and every source path
// are checked like any other path and sent percent-encoded in their standard form; one
// missing, empty or invalid path stops the call before anything is sent. The caller's
// source list is left as it was.
class WfsConcatFileCall : public WfsInnerCallOf<WfsConcatFileRequest, WfsConcatFileResponse> {
public:
    using WfsInnerCallOf::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { request->setPath(path); }
    void addSource(std::shared_ptr<WdoConcatSource> source) { request->addSource(std::move(source)); }
    void setSources(std::shared_ptr<WfsConcatFileRequest::SourceList> sources) {
        request->setSources(std::move(sources));
    }
    void execute(std::shared_ptr<WfsStoreHandleCtx>& ctx);
    bool getResult() const { return response->getResult(); }
};
