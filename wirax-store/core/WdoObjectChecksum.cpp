#include "wirax-store/core/WdoObjectChecksum.h"

std::shared_ptr<std::string> WdoObjectChecksum::getAlgorithmName() const {
    // The name says what the stored text is: a reader must never take an MD5 for a CRC.
    switch (mode) {
        case 1:
            return std::make_shared<std::string>("CRC32");
        case 2:
            return std::make_shared<std::string>("CRC64ECMA");
        case 3:
            return std::make_shared<std::string>("MD5");
        default:
            return std::make_shared<std::string>("UNKNOWN");
    }
}

std::shared_ptr<std::string> WdoObjectChecksum::getBytes() const {
    return value ? std::make_shared<std::string>(*value) : std::make_shared<std::string>();
}
