// Feeds arbitrary texts to the path canonicalisation and URL parsing of the file-system
// client and checks what a standard path promises: absolute, no empty, "." or ".."
// segment, no ':', valid UTF-8, and stable when standardised again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wfs-common-nextarch/core/util/WfsUrl.h"
#include "wfs-common-nextarch/core/util/WfsUtil.h"

namespace {

// Aborts by an explicit call, so the checks also hold in builds that define NDEBUG, where assert
// would vanish.
void urlFuzzCheck(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkStandardShape(const std::string& path) {
    urlFuzzCheck(!path.empty() && path.front() == '/');
    // The root is the one standard path that ends in a slash, so it has to leave before the check
    // on the last character.
    if (path == "/") {
        return;
    }
    urlFuzzCheck(path.back() != '/');
    urlFuzzCheck(path.find("//") == std::string::npos);
    urlFuzzCheck(path.find(':') == std::string::npos);
    // The added slash lets one search also find a dot segment at the end: "/a/.." becomes "/a/../"
    // and is caught, while "/a/..b" passes.
    urlFuzzCheck((path + "/").find("/./") == std::string::npos);
    urlFuzzCheck((path + "/").find("/../") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);

    auto canonical = WfsUrl::CanonicalizePath(text);
    // A null result is a legal refusal, so only a path that was returned is checked.
    if (canonical) {
        checkStandardShape(*canonical);
        auto again = WfsUrl::CanonicalizePath(canonical);
        urlFuzzCheck(again && *again == *canonical);
    }

    auto ctx = std::make_shared<WdoHandleCtx>();
    auto standard = WfsUrl::getStandardPath(ctx, text);
    // The pointer and the context must agree: a path comes back exactly when no error was
    // recorded.
    urlFuzzCheck((standard != nullptr) == ctx->isOk());
    if (standard) {
        urlFuzzCheck(WfsUtil::utf8Check(standard));
        if (!text->empty() && text->front() == '/') {
            checkStandardShape(*standard);
            auto ctx2 = std::make_shared<WdoHandleCtx>();
            auto again = WfsUrl::getStandardPath(ctx2, standard);
            urlFuzzCheck(again && *again == *standard);
        } else {
            // Compares the pointers, not the characters: text that is empty or does not start with
            // '/' must come back as the very same string object.
            urlFuzzCheck(standard == text);
        }
    }

    auto urlCtx = std::make_shared<WdoHandleCtx>();
    WfsUrl url(text);
    url.init(urlCtx);
    url.toString();
    WfsUrl::getPathFromUrl(text);
    return 0;
}
