#pragma once

#include <memory>
#include <vector>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wirax-store/core/WdoBatchTasks.h"

// The request of concatFile: the target ("path", percent-encoded) and the sources
// ("sources", one "source" per entry, each path written as the entry holds it; left out
// when the list is empty). The call hands it the sources' percent-encoded standard forms.
class WfsConcatFileRequest : public WfsHttpRequest {
public:
    using SourceList = std::vector<std::shared_ptr<WdoConcatSource>>;

    WfsConcatFileRequest();

    void prepareRequest();
    const std::shared_ptr<SourceList>& getSources() const { return sources; }
    void setSources(std::shared_ptr<SourceList> v) { sources = std::move(v); }
    void addSource(std::shared_ptr<WdoConcatSource> source) {
        if (!sources) sources = std::make_shared<SourceList>();
        sources->push_back(std::move(source));
    }

private:
    StringPtr pathName;
    StringPtr sourcesName;
    std::shared_ptr<SourceList> sources = std::make_shared<SourceList>();
};
