#pragma once

#include <memory>
#include <string>

class WdcObjectStatus;
class WdcStoreHandleCtx;

// A write that forbids overwriting its key (mknod, a link, a forbid-overwrite put or
// complete) and failed: whether its answer settles what the key holds, and the status of
// one whose outcome a read of the key could not settle. The rule of which answers settle
// it is wdcReadRefusal's; this only says what a conditional write does with it.

// True when the failure in ctx leaves open whether the key holds this write's object: the
// refusal came after a resend (an earlier send may have stored it), or there was no clear
// refusal at all. The write then reads its key, and succeeds when the object there is its own.
bool wdcConditionalWriteNeedsReading(WdcStoreHandleCtx& ctx, bool wentOutAgain);

// The failure of a conditional write whose key could not be shown to hold its object or
// another's: 3005, "<what>: outcome unknown, <why>". It carries no store error code, so no
// caller takes it for a refusal of a present key.
std::shared_ptr<WdcObjectStatus> wdcUnsettledWriteStatus(const std::string& what, const std::string& why);
