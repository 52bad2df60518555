#pragma once

#include <memory>

struct WdoFileStatus;
class WdoStatus;

// One entry of a corrupt-file-block listing. An entry is corrupt only when the store showed
// a block object missing, a directory in its place or of another length; when a request of
// its check failed (a block-location request, an object status the store could not give)
// nothing is known about its data: checkFailed is set with that request's status and
// corrupt stays false.
class WdoFileStatusWithCorruptCheck {
public:
    std::shared_ptr<WdoFileStatus> fileStatus;
    bool corrupt = false;
    bool checkFailed = false;
    std::shared_ptr<WdoStatus> checkStatus;  // set with checkFailed
};
