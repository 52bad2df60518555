#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsRequestParameter.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of concatFile: the target ("path", percent-encoded) and the sources
// ("sources", one "source" per entry, each path written as the entry holds it; left out
// when the list is empty). The call hands it the sources' percent-encoded standard forms.
class WfsConcatFileRequest : public WfsHttpRequest {
public:
    using SourceList = std::vector<std::shared_ptr<WdoConcatSource>>;

    WfsConcatFileRequest();

    void addSource(std::shared_ptr<WdoConcatSource> source) {
        if (!getSources()) setSources(std::make_shared<SourceList>());
        getSources()->push_back(std::move(source));
    }

    WFS_REQUEST_PATH("path");
    WFS_REQUEST_PARAMETER(std::shared_ptr<SourceList>, getSources, setSources, "sources",
                          std::make_shared<SourceList>());
};
