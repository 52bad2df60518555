/*
 * Gives the argument carrier of the set-meta call its NS_DFS query parameter.
 */
#include "wfs-client-nextarch/core/meta/call/WfsSetMetaInnerRequest.h"

#include "wfs-client-nextarch/core/meta/call/WfsInnerCallConstant.h"

WfsSetMetaInnerRequest::WfsSetMetaInnerRequest() { addQueryParam(NS_DFS, std::make_shared<std::string>()); }
