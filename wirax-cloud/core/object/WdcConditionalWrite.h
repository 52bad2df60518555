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
// refusal came after a send that may have been stored (`storedBefore`), or there was no
// clear refusal at all. The write then reads its key, and succeeds when the object there is its own.
bool wdcConditionalWriteNeedsReading(WdcStoreHandleCtx& ctx, bool storedBefore);

// The failure of a conditional write whose key could not be shown to hold its object or
// another's: 3005, "<what>: outcome unknown, <why>". It carries no store error code, so no
// caller takes it for a refusal of a present key.
std::shared_ptr<WdcObjectStatus> wdcUnsettledWriteStatus(const std::string& what, const std::string& why);

// A key that could not be read, or an object there that cannot be shown to be this write's
// or another's: a refusal as present after a send that may have been stored becomes the
// unknown-outcome status (it may be this write's own object), and the refusal's code no longer says "already exists";
// any other failure stands as it came (a server error or a lost answer names no other
// writer, and a failure before anything was sent keeps its own code).
void wdcLeaveUnsettled(WdcStoreHandleCtx& ctx, bool storedBefore, const std::string& what, const std::string& why);
