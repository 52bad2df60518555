// The built program against a service whose answer announces a body larger than memory: on
// the namespace path and the object path, on every transport, under an address-space limit,
// the command fails with one error line that names the body too large, and the process ends
// on its own (no signal, no terminate).
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/ScriptedHttpPeer.h"
#include "wfs-tools-nextarch/tests/WfsFsckProgramSuite.h"

namespace wfs_large_answer_program_test {

// An address-space limit makes the allocation of such a body fail where the machine would
// otherwise give it; the address checker's shadow memory allows no such limit.
#ifndef WIRAX_TOOL_UNDER_ADDRESS_CHECKER

class WfsLargeAnswerProgramTest : public wfs_tools_testing::FsckProgramSuite {};

TEST_F(WfsLargeAnswerProgramTest, AnAnswerAnnouncingMoreThanMemoryFailsTheCommandOnEveryPathAndTransport) {
    using wirax::testing::ScriptedHttpPeer;
    const rlim_t addressSpace = rlim_t{3} << 30;
    const char* lengths[] = {"17179869184", "68719476736", "9223372036854775807"};
    for (const char* transport : {"coro", "curl", "brpc"}) {
        for (const bool namespacePath : {true, false}) {
            for (const char* length : lengths) {
                SCOPED_TRACE(std::string(transport) + (namespacePath ? ", namespace path, " : ", object path, ") +
                             length);
                const std::string answer =
                    std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length + "\r\nConnection: close\r\n\r\nhello";
                // A HEAD's length is no body: the object path's HEADs find nothing, so that the
                // command goes on to the requests whose answers it reads.
                // The peer's thread may answer before the constructor returns: it waits for self.
                std::atomic<const ScriptedHttpPeer*> self{nullptr};
                ScriptedHttpPeer peer([&](int n) {
                    while (self.load() == nullptr) std::this_thread::yield();
                    const auto received = self.load()->received();
                    const bool head = static_cast<size_t>(n) < received.size() && received[n].starts_with("HEAD ");
                    return ScriptedHttpPeer::Writes{
                        {head ? std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                              : answer}};
                });
                self = &peer;
                std::vector<std::string> words;
                if (namespacePath) {
                    writeConfig({{"http.impl", transport}});
                    words = {"-getMigFileInfo", "-path", "tqr://ns1." + peer.endpoint() + "/m"};
                } else {
                    // The namespace names the peer as the data bucket's store.
                    ASSERT_EQ(namespaceService()
                                  .request("POST", "/__control/access",
                                           std::string(R"({"accessInfo": {"dataUri": "kvy://)") + kBucket + "/" +
                                               kDataDir + R"(", "dataEndpoint": ")" + peer.endpoint() + R"("}})")
                                  .status,
                              200);
                    writeConfig({{"http.impl", transport}, {"data.endpoint", peer.endpoint()}});
                    words = {"-restoreBlocks", "-tqrUri", rootUri() + "some/dir"};
                }
                const auto run = wfs_tools_testing::runWiraxfsck(words, {{"WIRAXSDK_CONF_DIR", configDir().string()}},
                                                                 WIRAXFSCK_BINARY, 0, addressSpace);
                for (const char* word : {"signal", "terminate", "Aborted", "bad_alloc"}) {
                    EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
                }
                EXPECT_EQ(run.exit, 1) << run.out << run.err << " requests " << peer.requests()
                                       << (peer.received().empty() ? "" : peer.received()[0].substr(0, 200));
                const auto lines = run.lines();
                ASSERT_FALSE(lines.empty()) << run.err;
                EXPECT_TRUE(lines.back().starts_with("ERROR: code=")) << run.out;
                EXPECT_NE(run.out.find("a body too large"), std::string::npos) << run.out;
                EXPECT_GE(peer.requests(), 1);
            }
        }
    }
}

#endif

}  // namespace wfs_large_answer_program_test
