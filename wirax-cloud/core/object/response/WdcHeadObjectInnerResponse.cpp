#include "wirax-cloud/core/object/response/WdcHeadObjectInnerResponse.h"

#include <charconv>
#include <string_view>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-cloud/core/WdcUtils.h"

void WdcHeadObjectInnerResponse::readLength(const HeaderMap& headers, const std::string& name) {
    size = 0;
    sizeKnown = false;
    const auto found = headers.find(name);
    if (found == headers.end() || !found->second) return;
    std::string_view text = *found->second;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.front() < '0' || text.front() > '9') {
        LOG(ERROR) << "parse header value failed " << WdcUtils::escapeControl(text);
        return;
    }
    size = value;
    sizeKnown = true;
}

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
