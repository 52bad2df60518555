/*
 * Turns configured temporary directories into per-user ones. below() derives a name from each
 * entry and the effective user id, and privateDir() creates or checks it; an entry that fails is
 * logged and left out, so the list may be shorter than the input, or empty, but is not null.
 */
#include "wirax-base/core/WcomPrivateTmpDirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wirax-base/core/Spd2GlogLogMessage.h"

WcomPrivateTmpDirs::StringPtr WcomPrivateTmpDirs::privateDir(const std::string& dir) {
    // Creating first and accepting EEXIST avoids a gap between a test and the creation.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        const int err = errno;
        LOG(WARNING) << "Cannot create private directory " << dir << ": " << std::strerror(err);
        return nullptr;
    }
    struct stat st {};
    // lstat looks at the name itself; stat would follow a link and accept its target.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        LOG(WARNING) << "Refusing directory " << dir << ": not a directory of this user";
        return nullptr;
    }
    // Mode 0755 leaves 055 under this mask and is tightened; 0700 leaves 0.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        const int err = errno;
        LOG(WARNING) << "Cannot make directory " << dir << " private: " << std::strerror(err);
        return nullptr;
    }
    return std::make_shared<std::string>(dir);
}

std::shared_ptr<std::vector<WcomPrivateTmpDirs::StringPtr>> WcomPrivateTmpDirs::below(
    const std::vector<StringPtr>& configured) {
    auto dirs = std::make_shared<std::vector<StringPtr>>();
    for (const auto& dir : configured) {
        if (!dir || dir->empty() || (*dir)[0] != '/') {
            LOG(WARNING) << "Invalid temp dir " << (dir ? *dir : std::string("<null>")) << " for temp file cleaner";
            continue;
        }
        // "/tmp//" becomes "/tmp/wiraxfs-1000" for user id 1000, and "/" becomes "/wiraxfs-1000".
        std::string own = *dir;
        while (own.size() > 1 && own.back() == '/') own.pop_back();
        own += (own == "/" ? "" : "/") + std::string("wiraxfs-") + std::to_string(geteuid());
        if (auto checked = privateDir(own)) {
            dirs->push_back(std::move(checked));
        }
    }
    return dirs;
}
