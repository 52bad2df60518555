#pragma once

#include <memory>
#include <string>

#include "wirax-store/core/WdoPathedOptions.h"

// The base of the object operations' records: the object calls address an object by
// bucket and key (the list operations take the key as the prefix); the inherited path is
// used only by the meta table's put-tagging.
class WdoObjectOptions : public WdoPathedOptions {
public:
    std::shared_ptr<std::string> bucket;
    std::shared_ptr<std::string> key;
};
