#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallOf.h"
#include "wirax-base/core/Spd2GlogLogMessage.h"

// The inputs and the run of the two delta-file RPCs, which differ only in their request
// type and their answer. The blocks' texts are built for the log lines only when those are
// written (verbosity above 2).
template <class Request, class Response>
class WfsDeltaBlocksCall : public WfsInnerCallOf<Request, Response> {
public:
    using WfsInnerCallOf<Request, Response>::WfsInnerCallOf;

    void setPath(const std::shared_ptr<std::string>& path) { this->request->setPath(path); }
    void setClientName(const std::shared_ptr<std::string>& name) { this->request->setClientName(name); }
    // The id's 64 bits are sent unchanged, as signed decimal.
    void setFileId(uint64_t id) { this->request->setFileId(static_cast<int64_t>(id)); }
    void setDeltaGeneration(int64_t generation) { this->request->setDeltaGeneration(generation); }
    void setBlocks(std::shared_ptr<typename Request::BlockList> blocks) { this->request->setBlocks(std::move(blocks)); }

protected:
    void run(std::shared_ptr<WfsStoreHandleCtx>& ctx, const std::string& words) {
        auto lines = this->linesOf(words + " path ");
        lines.check = [this](WfsInnerCallFrame::Lines& own) {
            if (VLOG_IS_ON(3)) own.suffix = " block " + this->request->blocksText();
            return true;
        };
        this->runPath(ctx, lines);
    }
};
