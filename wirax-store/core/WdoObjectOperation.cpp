/*
 * Expands the operation list into one options factory definition per entry.
 */
#include "wirax-store/core/WdoObjectOperation.h"

// The trailing "..." lets a row carry extra arguments, which are dropped here.
#define WDO_OBJECT_OPTIONS(op, Op, ...) WDO_DEFINE_OPTIONS_FACTORY(WdoObjectOperation, op, Op)

WDO_OBJECT_OPERATIONS(WDO_OBJECT_OPTIONS, WDO_OBJECT_OPTIONS)

#undef WDO_OBJECT_OPTIONS
