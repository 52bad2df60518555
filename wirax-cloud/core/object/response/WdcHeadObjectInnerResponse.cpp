#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

void WdcHeadObjectInnerResponse::readRestoreHeader(const StringPtr& value, bool withExpiry) {
    if (!value || value->empty()) return;
    if (value->find("true") != std::string::npos) {
        restoreState = RESTORING;
    } else if (value->find("false") != std::string::npos) {
        restoreState = RESTORED;
    }
    if (!withExpiry) return;
    static const std::string marker = "expiry-date=";
    const size_t at = value->find(marker);
    // Exactly one expiry part with something after it.
    if (at == std::string::npos || value->find(marker, at + 1) != std::string::npos) return;
    std::string expiry = value->substr(at + marker.size());
    const size_t first = expiry.find_first_not_of(" \t");
    const size_t last = expiry.find_last_not_of(" \t");
    if (first == std::string::npos) return;
    expiry = expiry.substr(first, last - first + 1);
    if (expiry.size() > 2 && expiry.front() == '"' && expiry.back() == '"')
        expiry = expiry.substr(1, expiry.size() - 2);
    expires = std::make_shared<std::string>(std::move(expiry));
}
