#include "wirax-store/core/WdoFileStatus.h"

#include <cerrno>
#include <cstdlib>

#include "wirax-base/core/WcomNullText.h"
#include "wirax-base/core/WcomSecretMask.h"
#include "wirax-store/core/WdoPath.h"

namespace {

const std::string& wdoFileStatusText(const std::shared_ptr<std::string>& text) {
    static const std::string kNull = kWcomNullText;
    return text ? *text : kNull;
}

// The namespace service names an entry by its bare absolute path ("/dir/f"), which is no URI
// and so has no rebuilt form: such a path shows the text it was made from.
std::string wdoFileStatusPath(const std::shared_ptr<WdoPath>& path) {
    if (!path) return kWcomNullText;
    return path->valid ? *path->toString() : wdoFileStatusText(path->text);
}

}  // namespace

int64_t WdoFileStatus::getFileIdInt64() const {
    if (!fileId || fileId->empty()) {
        return -1;
    }
    const char* begin = fileId->c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) {
        return -1;
    }
    return value;
}

std::string WdoFileStatus::toString() const {
    std::string line = "[ InodeInfo ";
    // The path is a URL that may carry user info (credentials): never printed in the clear.
    line.append(WcomSecretMask::maskUrlSecrets(wdoFileStatusPath(path)));
    line.append(" id ").append(wdoFileStatusText(fileId));
    line.append(" size ").append(std::to_string(size));
    line.append(" children ").append(std::to_string(childrenNum));
    line.append(" type ").append(type == 1 ? "Directory" : "File");
    line.append(" at/mt ").append(std::to_string(atime)).append("/").append(std::to_string(mtime));
    line.append(" o/g ").append(wdoFileStatusText(owner)).append("/").append(wdoFileStatusText(group));
    line.append(" s/p ").append(std::to_string(storageState)).append("/").append(std::to_string(storagePolicy));
    line.append(" delta ").append(std::to_string(deltaGeneration));
    line.append(" loc ").append(WcomSecretMask::maskUrlSecrets(wdoFileStatusText(backendLocation)));
    line.append(" ]");
    return line;
}
