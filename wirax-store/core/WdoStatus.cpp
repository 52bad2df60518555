/*
 * Passes message text through WcomSecretMask before storing it; an empty message still counts as
 * held, unlike an absent one.
 */
#include "wirax-store/core/WdoStatus.h"

#include "wirax-base/core/WcomSecretMask.h"

WdoStatus::WdoStatus(int code, const std::string& message)
    : code(code), message(std::make_shared<std::string>(WcomSecretMask::maskHeld(message))) {}

std::string WdoStatus::toString() const { return message ? *message : std::string("null"); }
