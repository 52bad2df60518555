#include "wirax-store/core/WdoStatus.h"

WdoStatus::WdoStatus(int code, const std::string& message)
    : code(code), message(std::make_shared<std::string>(message)) {}

std::string WdoStatus::toString() const { return message ? *message : std::string("null"); }
