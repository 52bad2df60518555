#include "wirax-store/core/WdoXAttr.h"

#include "wirax-base/core/WcomNullText.h"

std::string WdoXAttr::toString() const {
    return std::to_string(nameSpace_) + ":" + wcomOrNull(name_) + ":" + wcomOrNull(value_);
}
