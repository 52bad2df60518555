// Feeds arbitrary text to the URL and URI parsers and checks the values they promise.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirax-base/core/WcomFastUrl.h"
#include "wirax-base/core/WcomUri.h"
#include "wirax-base/core/WcomUtil.h"

// libFuzzer calls this once before the first input, so spdlog output is already off for every run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const WcomFastUrl url(text);
    if (url.isValid()) {
        const auto port = url.getPort();
        // Port -1 is accepted here and is also what a rejected URL must report below.
        if (url.getScheme().empty() || port < -1 || port > 65535) {
            abort();
        }
        const auto raw = url.getRawPath();
        const auto path = url.getPath();
        // The path must be a prefix of the raw path: raw "/a?x" with path "/a" passes, with path
        // "/b" it aborts. Testing for empty first keeps front() defined.
        if (raw.empty() || raw.front() != '/' || raw.compare(0, path.size(), path) != 0) {
            abort();
        }
        const auto rebuilt = url.toString();
        if (rebuilt.compare(0, url.getRoot().size(), url.getRoot()) != 0) {
            abort();
        }
    } else if (!url.getHost().empty() || url.getPort() != -1 || !url.toString().empty()) {
        abort();
    }

    const WcomUri uri(text);
    if (uri.isValid()) {
        const auto path = uri.getPath();
        // Only the one-character path may end in a slash.
        if (path.empty() || (path.size() > 1 && path.back() == '/') || uri.getNs().empty()) {
            abort();
        }
        // A valid URI must count as its own parent, so isParent has to accept equal texts.
        if (!WcomUtil::isParent(std::make_shared<std::string>(text), std::make_shared<std::string>(text))) {
            abort();
        }
        uri.getParent();
    }
    return 0;
}
