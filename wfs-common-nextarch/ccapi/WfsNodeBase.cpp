#include "wfs-common-nextarch/ccapi/WfsNodeBase.h"

#include <algorithm>

std::shared_ptr<WfsStatus> WfsNodeBase::set(std::shared_ptr<std::string> newName,
                                            std::shared_ptr<std::string> newLocation) {
    if (!newName) {
        newName = std::make_shared<std::string>(ROOT);
    }
    if (newName->find(PATH_SEPARATOR_STR) != std::string::npos) {
        return WfsStatus::InvalidArgument("Network Location path contains /:" + *newName);
    }
    name = std::move(newName);
    location = std::move(newLocation);
    return WfsStatus::OK();
}

std::shared_ptr<WfsStatus> WfsNodeBase::normalize(const std::shared_ptr<std::string>& path,
                                                  std::shared_ptr<std::string>& normalized) {
    if (!path) {
        return WfsStatus::InvalidArgument("Network Location is null");
    }
    if (path->empty()) {
        normalized = std::make_shared<std::string>(ROOT);
        return WfsStatus::OK();
    }
    if (path->front() != PATH_SEPARATOR) {
        return WfsStatus::InvalidArgument(std::string("Network Location path does not start with ") +
                                          PATH_SEPARATOR_STR + ":" + *path);
    }
    if (path->back() == PATH_SEPARATOR) {
        normalized = std::make_shared<std::string>(path->substr(0, path->size() - 1));
    } else {
        normalized = path;
    }
    return WfsStatus::OK();
}

int32_t WfsNodeBase::locationToDepth(const std::shared_ptr<std::string>& path) {
    auto normalized = std::make_shared<std::string>();
    normalize(path, normalized);
    return static_cast<int32_t>(std::count(normalized->begin(), normalized->end(), PATH_SEPARATOR));
}

std::shared_ptr<std::string> WfsNodeBase::getPath(const std::shared_ptr<WfsNode>& node) {
    auto result = std::make_shared<std::string>(*node->getNetworkLocation());
    result->append(PATH_SEPARATOR_STR);
    result->append(*node->getName());
    return result;
}

std::string WfsNodeBase::toString() { return *getPath(shared_from_this()); }
