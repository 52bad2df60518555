#include "wirax-store/core/WdoObjectSummary.h"

bool WdoObjectSummary::isDir() const { return key_ && !key_->empty() && key_->back() == '/' && size_ == 0; }

bool WdoObjectSummary::isSymlink() const { return type_ && *type_ == "Symlink"; }
