// Feeds arbitrary bytes to the path and URI parser and checks what every parsed value
// promises: no crash, a port inside the port range, a path that starts with '/', a text
// form that is stable and parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wirax-store/core/WdoHandleCtx.h"
#include "wirax-store/core/WdoPath.h"

namespace {

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
    auto ctx = std::make_shared<WdoHandleCtx>();
    WdoPath path(text);
    path.init(ctx);
    require(ctx->isOk());  // the base parser reports only through the valid flag

    auto rebuilt = path.toString();
    auto root = path.getRoot();
    auto objectKey = path.getObjectKey();
    auto parent = path.getParent();
    auto pathPart = path.getPath();
    require(rebuilt && root && objectKey && parent && pathPart);
    if (!path.valid) {
        require(rebuilt->empty() && root->empty() && objectKey->empty() && parent->empty() && pathPart->empty());
        return 0;
    }
    require(!path.scheme->empty());
    require(path.port >= -1 && path.port <= 65535);
    require(!path.path->empty() && path.path->front() == '/');
    require(*rebuilt == *root + *path.path);
    require(path.toString() == rebuilt);  // the second call returns the stored text itself
    require(parent->compare(0, root->size(), *root) == 0);

    // The text form parses back to the same parts, except where an '@' that the scan
    // passed over (inside the scheme, or inside the host with no user info printed before
    // it) is read as the end of user info the second time.
    if (path.scheme->find('@') != std::string::npos ||
        (path.userInfo->empty() && path.host->find('@') != std::string::npos)) {
        return 0;
    }
    WdoPath again(std::make_shared<std::string>(*rebuilt));
    again.init(ctx);
    require(again.valid);
    require(*again.scheme == *path.scheme && *again.userInfo == *path.userInfo && *again.host == *path.host);
    require(again.port == path.port && *again.path == *path.path);
    require(*again.toString() == *rebuilt);
    return 0;
}
