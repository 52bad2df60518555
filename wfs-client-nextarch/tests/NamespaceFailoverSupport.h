#pragma once

// What the tests of the high-availability client share: a loopback port that refuses every
// connection, and a file-info request of the namespace "ns1" as the emulator knows it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "wfs-client-nextarch/core/http/WfsHttpRequest.h"
#include "wfs-common-nextarch/core/xml/WfsRequestXml.h"

// A loopback port that refuses every connection: bound but never listened on, and held for
// the object's life, so that no other test's server can be given the port meanwhile (a port
// merely found free can be taken by a server of a test running beside this one, which then
// answers in its place).
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            port_ = ntohs(addr.sin_port);
        }
    }
    ~RefusingLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    // 0 when no port could be bound.
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// A getFileInfo request for path, its body written; the client signs and addresses it.
inline std::shared_ptr<WfsHttpRequest> fileInfoRequest(const std::string& path) {
    auto text = [](const std::string& value) { return std::make_shared<std::string>(value); };
    auto request = std::make_shared<WfsHttpRequest>();
    request->setBucket(text("ns1"));
    request->setRegion(text("r"));
    request->setService(text("kvy"));
    request->addQueryParam(text("dfs"), text(""));
    request->initRequestXml(text("getFileInfo"));
    request->getRequestXml()->addRequestParameter(text("path"), WfsHttpRequest::encodePath(text(path)));
    request->setBody(request->getRequestXml()->getXmlString());
    return request;
}
