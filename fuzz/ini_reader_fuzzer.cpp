// Feeds arbitrary bytes as the configuration file to the INI reader, then walks what was
// read: every section as a map, typed look-ups of every key, the JSON dump.
#include <spdlog/spdlog.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wirax-base/core/WcomOptionsImpl.h"

namespace {

// Opened once and reused by each run, so its contents must be replaced completely every time.
int gIniFd = -1;
std::string gIniPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    gIniFd = ::memfd_create("wiraxfs.cfg", 0);
    if (gIniFd < 0) {
        abort();
    }
    // The reader takes a path, so the in-memory file is named through /proc and no file on disk is
    // needed.
    gIniPath = "/proc/self/fd/" + std::to_string(gIniFd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Truncating first removes the tail of a longer earlier input, which would otherwise remain
    // behind a shorter one.
    if (::ftruncate(gIniFd, 0) != 0 || ::pwrite(gIniFd, data, size, 0) != static_cast<ssize_t>(size)) {
        abort();
    }
    WcomOptionsImpl impl;
    impl.setConfFileName("wiraxfs.cfg");
    // Set before the load, so that reading the file has to merge with a value already present.
    impl.setConfValue(std::make_shared<std::string>("common/"), "pending.key", "v");
    const bool loaded = impl.loadConfigFromFile(std::make_shared<std::string>(gIniPath));
    if (loaded && (!impl.getEffectiveConfFile() || *impl.getEffectiveConfFile() != gIniPath)) {
        abort();
    }
    // A pending value survives any successful read.
    auto pending = impl.getConfValue(std::make_shared<std::string>("common/"), "pending.key");
    // Checked after a failed load as well, and "v" must win even if the input sets the same key.
    if (!pending || *pending != "v") {
        abort();
    }
    auto sections = impl.getConfSections();
    for (const auto& name : *sections) {
        // Look-ups take the section with a trailing slash, while getConfMap takes the bare name.
        auto section = std::make_shared<std::string>(*name + "/");
        for (const auto& [key, value] : impl.getConfMap(name)) {
            bool failed = false;
            // The flag is not examined, since arbitrary text may well fail to convert; the
            // conversions only have to return.
            impl.getConfValue(section, key.c_str(), int32_t{0}, &failed);
            impl.getConfValue(section, key.c_str(), int64_t{0}, &failed);
            impl.getConfValue(section, key.c_str(), 0.0, &failed);
            impl.getConfValue(section, key.c_str(), false, &failed);
            impl.getConfValue(section, key.c_str(), "");
        }
    }
    impl.dumpToJsonString();
    return 0;
}
