#include "wirax-base/core/WcomUri.h"

#include <stdexcept>

#include <boost/regex.hpp>

#include "wirax-base/core/Spd2GlogLogMessage.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-base/core/WcomUtil.h"

namespace {

// Compiled once, before main.
const boost::regex gWcomUriEx("(wfs|tqr|kvy|wsc|hdfs|s3|s3a|s3n|cos|obs|file|wms)://([^/ ]+)(.*)");

}  // namespace

WcomUri::WcomUri(const std::string& text) : uri(text) {
    boost::cmatch match;
    bool matched = false;
    try {
        matched = boost::regex_match(uri.c_str(), match, gWcomUriEx);
    } catch (const std::runtime_error&) {
        // The matcher gives up on pathological input: such a text is simply not a URI.
    }
    if (matched) {
        scheme = match[1].str();
        ns = match[2].str();
        path = match[3].str();
    } else {
        valid = false;
    }
    if (scheme.empty() || ns.empty()) {
        LOG(WARNING) << "Not valid uri " << WcomSecretMask::maskUrl(uri) << ", ns " << ns << ", scheme " << scheme;
        valid = false;
        return;
    }
    if (path.empty()) {
        path = "/";
    }
    WcomUtil::pathToLegalPath(path);
}

std::string WcomUri::getNs() const { return valid ? ns : std::string(); }

std::string WcomUri::getPath() const { return valid ? path : std::string(); }

std::string WcomUri::getRoot() const { return valid ? scheme + "://" + ns + "/" : std::string(); }

std::string WcomUri::getParent() const {
    if (!valid) {
        return {};
    }
    std::string copy = path;
    return scheme + "://" + ns + WcomUtil::getParent(copy);
}
