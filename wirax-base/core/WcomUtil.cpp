#include "wirax-base/core/WcomUtil.h"

#include <sys/syscall.h>
#include <unistd.h>

pid_t WcomUtil::getTid() {
    thread_local pid_t tid = 0;
    if (tid == 0) {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
    }
    return tid;
}

void WcomUtil::pathToLegalPath(std::string& path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

std::shared_ptr<std::string> WcomUtil::pathToLegalPath(const std::shared_ptr<std::string>& path) {
    auto copy = std::make_shared<std::string>(path ? *path : std::string());
    pathToLegalPath(*copy);
    return copy;
}

std::shared_ptr<std::string> WcomUtil::maybeAddTrailingSlash(const std::shared_ptr<std::string>& path) {
    if (!path || path->empty()) {
        return std::make_shared<std::string>();
    }
    auto copy = std::make_shared<std::string>(*path);
    if (copy->back() != '/') {
        copy->push_back('/');
    }
    return copy;
}

bool WcomUtil::hasTrailingSlash(const std::shared_ptr<std::string>& path) {
    return !path || path->empty() || path->back() == '/';
}

std::string WcomUtil::getParent(std::string& path) {
    if (path == "/") {
        return path;
    }
    pathToLegalPath(path);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return "/";
    }
    std::string parent = path.substr(0, slash);
    pathToLegalPath(parent);
    return parent;
}

std::shared_ptr<std::string> WcomUtil::getParent(const std::shared_ptr<std::string>& path) {
    auto legal = pathToLegalPath(path);
    const auto slash = legal->rfind('/');
    if (*legal == "/" || slash == std::string::npos || slash == 0) {
        return std::make_shared<std::string>("/");
    }
    return std::make_shared<std::string>(legal->substr(0, slash));
}
