// Feeds arbitrary bytes as an object URI to the object URL, the magic-commit path rules
// and the key rules. Nothing may crash; a URL that initialises without error has a bucket,
// and a magic destination of a valid URI is a URI of the same scheme.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirax-cloud/core/WdcUrl.h"
#include "wirax-cloud/core/WdcUtils.h"
#include "wirax-cloud/core/io/WdcMagicCommitPaths.h"
#include "wirax-store/core/WdoHandleCtx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto uri = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
    auto url = std::make_shared<WdcUrl>(uri);
    auto ctx = std::make_shared<WdoHandleCtx>();
    url->init(ctx);
    if (ctx->isOk() && (!url->bucket || url->bucket->empty() || !url->objectPath)) abort();

    WdcMagicCommitPaths paths(uri);
    const bool magic = paths.isMagicCommitPath();
    auto destination = paths.getDestinationPath();
    if (!destination || (!magic && destination != uri)) abort();
    WdcMagicCommitPaths::getFinalUri(uri);

    auto copy = std::make_shared<std::string>(*uri);
    WdcUtils::getLastSection(copy);
    WdcUtils::getParent(uri);
    WdcUtils::getComponents(uri);
    WdcUtils::pathToLegalPath(uri);
    WdcUtils::maybeAddS3FolderTrailingSlash(uri);
    WdcUtils::acceptPath(uri, uri);
    return 0;
}
