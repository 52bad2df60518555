#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "wirax-cloud/core/object/WdcObjectHttpRequest.h"

// GetObject: a GET of the whole object or of a byte range. Everything is set by the range
// setters before the exchange; prepareRequest adds nothing.
class WdcGetObjectInnerRequest : public WdcObjectHttpRequest {
public:
    explicit WdcGetObjectInnerRequest(std::string label) : label(std::move(label)) { setMethod(GET); }

    // "bytes=<offset>-<offset + length - 1>", or "bytes=<offset>-" when offset + length is 0.
    void setRange(int64_t offset, int64_t length) {
        rangeStart = offset;
        rangeEnd = offset + length - 1;
        std::string text = "bytes=" + std::to_string(offset) + "-";
        if (offset + length != 0) text += std::to_string(rangeEnd);
        setRangeHeader(std::make_shared<std::string>(std::move(text)));
    }
    // The caller's own Range text, sent as given (the transport refuses CR and LF in it).
    void setRangeHeader(StringPtr range) {
        ranged = true;
        setHeader(std::make_shared<std::string>("Range"), std::move(range));
    }
    bool hasRange() const { return ranged; }
    std::pair<int64_t, int64_t> getRange() const { return {rangeStart, rangeEnd}; }
    void prepareRequest() {}
    const std::string& getLabel() const { return label; }

private:
    std::string label;
    bool ranged = false;
    int64_t rangeStart = 0;
    int64_t rangeEnd = 0;
};
