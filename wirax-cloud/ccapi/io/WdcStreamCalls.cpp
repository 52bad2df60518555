// The object store's stream calls, instantiated here where its IO context, reader and
// writer are complete.
#include "wirax-store/core/WdoStreamCalls.h"

#include "wirax-cloud/ccapi/common/WdcIOContext.h"
#include "wirax-cloud/ccapi/io/WdcPreadCall.h"
#include "wirax-cloud/ccapi/io/WdcPreadvCall.h"
#include "wirax-cloud/ccapi/io/WdcReadCall.h"
#include "wirax-cloud/ccapi/io/WdcWriteCall.h"
#include "wirax-cloud/core/io/WdcReader.h"
#include "wirax-cloud/core/io/WdcWriter.h"

template class WdoStreamReadCall<WdcIOContext>;
template class WdoStreamPreadCall<WdcIOContext>;
template class WdoStreamPreadvCall<WdcIOContext>;
template class WdoStreamWriteCall<WdcIOContext>;
