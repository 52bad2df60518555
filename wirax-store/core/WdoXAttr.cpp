#include "wirax-store/core/WdoXAttr.h"

std::string WdoXAttr::toString() const {
    return std::to_string(nameSpace_) + ":" + (name_ ? *name_ : "<null>") + ":" + (value_ ? *value_ : "<null>");
}
