// Feeds arbitrary text to the JSON document, then reads it back, walks its children and
// checks that writing and re-reading it gives the same text.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirax-base/core/WcomJsonData.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    WcomJsonData document;
    document.put("previous", "content");
    if (!document.fromString(text)) {
        // A refused text leaves the document as it was.
        if (*document.get(std::make_shared<std::string>("previous")) != "content") {
            abort();
        }
        return 0;
    }
    auto children = document.getChildren(std::make_shared<std::string>(""));
    for (const auto& child : *children) {
        child->get(std::make_shared<std::string>("a"), 0);
        child->toString();
    }
    document.get(std::make_shared<std::string>("a.b"));
    document.getChild(std::make_shared<std::string>("a"));

    const auto written = document.toString();
    if (written->empty()) {
        return 0;  // a tree JSON cannot represent (a root or node with a value and children)
    }
    WcomJsonData again;
    std::string copy = *written;
    if (!again.fromString(copy) || *again.toString() != *written) {
        abort();
    }
    return 0;
}
