#include "wirax-store/core/WdoObjectChecksum.h"

std::shared_ptr<std::string> WdoObjectChecksum::getAlgorithmName() const {
    return std::make_shared<std::string>("CRC64ECMA");
}

std::shared_ptr<std::string> WdoObjectChecksum::getBytes() const {
    return value ? std::make_shared<std::string>(*value) : std::make_shared<std::string>();
}
