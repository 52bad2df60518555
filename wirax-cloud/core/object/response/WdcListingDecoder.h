#pragma once

#include <memory>
#include <string>
#include <vector>

#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-store/core/WdoObjectSummary.h"

// Percent-decodes the names of a listing answered with the url encoding type, in place,
// and remembers the first name that does not decode (a page with such a name cannot be
// used: its keys would be taken for other keys).
class WdcListingDecoder {
public:
    using StringPtr = std::shared_ptr<std::string>;

    void decode(StringPtr& text) {
        if (!text || text->empty()) return;
        StringPtr out;
        if (WdcUtils::urlDecode(text, out) != 0) {
            if (good) bad = *text;
            good = false;
            return;
        }
        text = out;
    }
    void decodeAll(std::vector<StringPtr>& texts, size_t from) {
        for (size_t i = from; i < texts.size(); ++i) decode(texts[i]);
    }
    void decodeEntries(std::vector<std::shared_ptr<WdoObjectSummary>>& entries, size_t from) {
        for (size_t i = from; i < entries.size(); ++i) {
            auto key = entries[i]->getKey();
            decode(key);
            entries[i]->setKey(key);
        }
    }
    bool ok() const { return good; }
    const std::string& firstBad() const { return bad; }

private:
    bool good = true;
    std::string bad;
};
