#include "wfs-client-nextarch/core/io/WfsLeaseRenewer.h"

#include "wfs-client-nextarch/core/io/TqrLeaseRenewerImpl.h"

std::shared_ptr<WfsLeaseRenewer> WfsLeaseRenewer::_renewer;
std::once_flag WfsLeaseRenewer::_once;

void WfsLeaseRenewer::CreateSinglten() { _renewer = std::make_shared<TqrLeaseRenewerImpl>(); }

WfsLeaseRenewer* WfsLeaseRenewer::GetLeaseRenewer() { return GetLeaseRenewerPtr().get(); }

std::shared_ptr<WfsLeaseRenewer> WfsLeaseRenewer::GetLeaseRenewerPtr() {
    std::call_once(_once, &WfsLeaseRenewer::CreateSinglten);
    return _renewer;
}
