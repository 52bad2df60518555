#include "wfs-common-nextarch/ccapi/WfsConstant.h"

// Built at start-up in this order.
const std::string WfsConstant::DATA_BLOCK_DUMMYFILE_SUFFIX = ".dummyfile";
const std::string WfsConstant::BLOCK_FILE_PREFIX = "blk_";
const std::string WfsConstant::FS_DEFAULT_NAME_KEY = "fs.defaultFS";
const std::string WfsConstant::DEFAULT_FS = "file:///";
const std::string WfsConstant::HDFS_URI_SCHEME = "hdfs";
const std::string WfsConstant::DELTA_SUFFIX = ".delta";
const std::string WfsConstant::MIGRATE_SCHEME = "migrate:";
const std::string WfsConstant::METRIC_PREFIX = "namespace_";
const std::string WfsConstant::TAG_DIRECTIVE = "x-kvy-tagging-directive";
const std::string WfsConstant::TAG_COPY_MODE = "Replace";
const std::string WfsConstant::RESTORE_STATUS = "x-kvy-restore";
const std::string WfsConstant::RESTORE_EXPIRE = "expiry-date=";
const std::string WfsConstant::SYNC_REQUEST = "x-kvy-sync-request";
const std::string WfsConstant::HDFS_TYPE = "kvy-hdfs";
const std::string WfsConstant::BLOCK_TOKEN_HEADER = "x-kvy-hdfs-block-token";
const std::shared_ptr<std::string> WfsConstant::EMPTY_STRING = std::make_shared<std::string>();
const std::shared_ptr<std::string> WfsConstant::KVY_DEFAULT_BACKEND_LOCATION_PTR =
    std::make_shared<std::string>(KVY_DEFAULT_BACKEND_LOCATION);
