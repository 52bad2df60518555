// Feeds arbitrary ACL text to the parser. A spec that parses prints a text
// that parses to the same entries and prints the same again; a refused spec gives null,
// never a partial list. The first two bytes also drive a permission mode round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wirax-store/core/WdoAclEntry.h"
#include "wirax-store/core/WdoFilePermission.h"

namespace {

void requireAcl(bool condition) {
    if (!condition) {
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2) {
        const auto mode = static_cast<int16_t>(data[0] | (data[1] << 8));
        WdoFilePermission permission(mode);
        requireAcl(permission.toShort() == (mode & 01777));
        requireAcl(permission.getSymbol()->size() == 9);
    }
    auto spec = std::make_shared<std::string>(reinterpret_cast<const char*>(data), size);
    for (bool includePermission : {true, false}) {
        auto entries = WdoAclEntry::parseAclSpec(spec, includePermission);
        if (!entries) {
            continue;
        }
        for (const auto& entry : *entries) {
            requireAcl(entry && entry->getType() >= 0 && entry->getType() <= 3);
            requireAcl(entry->getScope() == 0 || entry->getScope() == 1);
            requireAcl(includePermission ? (entry->getPermission() >= 0 && entry->getPermission() <= 7)
                                         : entry->getPermission() == -1);
        }
        auto printed = WdoAclEntry::aclSpecToString(entries);
        auto reparsed = WdoAclEntry::parseAclSpec(printed, includePermission);
        requireAcl(reparsed && reparsed->size() == entries->size());
        requireAcl(*WdoAclEntry::aclSpecToString(reparsed) == *printed);
    }
    return 0;
}
