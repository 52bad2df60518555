/*
 * Gives the extended-attribute answer a type of its own, adding nothing to its base.
 */
#pragma once

#include "wfs-client-nextarch/core/meta/response/WfsXAttrListResponse.h"

class WfsListXAttrsInnerResponse : public WfsXAttrListResponse {};
