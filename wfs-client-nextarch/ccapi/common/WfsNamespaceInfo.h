#pragma once

#include <memory>
#include <string>

// Where a namespace keeps its block data and how its service is reached, as the namespace
// service hands it out (or as a store of the object-store scheme makes it locally). An
// absent field is an empty pointer. Filled once, then only read.
struct WfsNamespaceInfo {
    std::shared_ptr<std::string> dataEndpoint;  // object-store endpoint of the block data
    std::shared_ptr<std::string> dataUri;       // URI of the block data, the backend URI
    std::shared_ptr<std::string> httpAddress;   // comma-separated addresses of the service
    std::shared_ptr<std::string> rpcAddress;
    std::shared_ptr<std::string> connectionSupportMode;  // for example "ENDPOINT" or "HTTP"
    std::shared_ptr<std::string> uid;                    // account id of the namespace owner
};
