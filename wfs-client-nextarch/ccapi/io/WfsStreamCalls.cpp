// The file-system store's stream calls, instantiated here where its IO context, reader and
// writer are complete.
#include "wirax-store/core/WdoStreamCalls.h"

#include "wfs-client-nextarch/ccapi/common/WfsIOContext.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsPreadvCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsReadCall.h"
#include "wfs-client-nextarch/ccapi/io/WfsWriteCall.h"
#include "wirax-store/core/WdoReader.h"
#include "wirax-store/core/WdoWriter.h"

template class WdoStreamReadCall<WfsIOContext>;
template class WdoStreamPreadCall<WfsIOContext>;
template class WdoStreamPreadvCall<WfsIOContext>;
template class WdoStreamWriteCall<WfsIOContext>;
