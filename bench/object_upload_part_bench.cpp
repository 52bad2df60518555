// 8 MiB multipart parts sent by the upload-part call to the loopback object-store emulator,
// beside `curl -T` of the same 8 MiB file to the same emulator.
//
// Two server paths: "answered" sends to a key the emulator answers at once after reading the
// body (a fault rule), so client and curl meet the same trivial server; "stored" goes
// through the emulator's signature check, Content-MD5 check (MD5 on) and part store, the
// road of a real upload. The emulator's CRC-64 is switched off; Python reads every body.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-cloud/core/object/call/WdcInitiateMultipartUploadInnerCall.h"
#include "wirax-cloud/core/object/call/WdcUploadPartInnerCall.h"
#include "wirax-cloud/core/object/response/WdcInitiateMultipartUploadInnerResponse.h"
#include "wirax-store/core/auth/WdoAuthSimpleCredentialsProviderOptions.h"

namespace {

using wirax::testing::EmulatorProcess;
constexpr size_t kPart = 8u << 20;

EmulatorProcess& store() {
    static std::unique_ptr<EmulatorProcess> process = [] {
        auto p = std::make_unique<EmulatorProcess>("object_store.py");
        const std::string error = p->start();
        if (!error.empty()) throw std::runtime_error("object_store.py did not start: " + error);
        p->request("POST", "/__control/config", R"({"crc64": false})");
        // Everything under /test-bucket/answered is answered 200 once its body is read.
        p->addFault(R"({"status": 200, "count": -1, "path_regex": "^/test-bucket/answered"})");
        return p;
    }();
    return *process;
}

const std::string& partData() {
    static const std::string data(kPart, 'p');
    return data;
}

const wirax::testing::ScratchDir& scratch() {
    static wirax::testing::ScratchDir dir("wirax-upload-bench");
    return dir;
}

std::shared_ptr<WdcObjectHttpOptions> benchOptions(bool md5) {
    auto o = std::make_shared<WdcObjectHttpOptions>();
    o->setEndpoint(std::make_shared<std::string>(store().endpoint()));
    o->setSecondLevelDomain(true);
    o->setObjectType(WDC_OBJECT_TYPE_KVY);
    o->setSignerVersion(4);
    o->setEnableMd5(md5);
    o->setRetryCount(1);
    o->setCredentialProviderOptions(std::make_shared<WdoAuthSimpleCredentialsProviderOptions>(
        std::make_shared<std::string>("test-ak"), std::make_shared<std::string>("test-sk")));
    return o;
}

std::shared_ptr<std::string> initiate(const std::shared_ptr<WdcObjectHttpOptions>& o, const std::string& key) {
    auto call = std::make_shared<WdcInitiateMultipartUploadInnerCall>(o);
    call->setBucket(std::make_shared<std::string>("test-bucket"));
    call->setObject(std::make_shared<std::string>(key));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    call->execute(ctx);
    if (!ctx->isOk()) throw std::runtime_error("initiate failed: " + ctx->getStatus()->toString());
    return call->getResponse()->getUploadId();
}

// range(0): 1 = stored (real part upload), 0 = answered; range(1): MD5 on; range(2): body
// from a local file instead of memory.
void BM_UploadPartCall(benchmark::State& state) {
    const bool storedPath = state.range(0) != 0;
    const bool md5 = state.range(1) != 0;
    const bool fromFile = state.range(2) != 0;
    auto o = benchOptions(md5);
    const std::string key = storedPath ? "bench/part" : "answered/part";
    auto uploadId = storedPath ? initiate(o, key) : std::make_shared<std::string>("none");
    const std::string path = scratch() / "part.bin";
    if (fromFile && ::access(path.c_str(), R_OK) != 0) scratch().write("part.bin", partData());
    int32_t number = 1;
    for (auto _ : state) {
        auto call = std::make_shared<WdcUploadPartInnerCall>(o);
        call->setBucket(std::make_shared<std::string>("test-bucket"));
        call->setObject(std::make_shared<std::string>(key));
        call->setUploadId(uploadId);
        call->setPartNum(number);
        number = number % 10000 + 1;
        if (fromFile) {
            call->setBodyWithLocalFile(std::make_shared<std::string>(path), static_cast<int64_t>(kPart), 0);
        } else {
            call->setBody(partData().data(), partData().size());
        }
        auto ctx = std::make_shared<WdcStoreHandleCtx>();
        call->execute(ctx);
        if (!ctx->isOk()) {
            state.SkipWithError(ctx->getStatus()->toString().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPart));
}
BENCHMARK(BM_UploadPartCall)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"stored", "md5", "file"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The reference: curl -T of the same 8 MiB file to the answered path (one process per
// transfer, as an operator would run it; its start-up is part of the figure). range(0) 0
// lets curl ask "Expect: 100-continue" first, as it does by default for a large body; 1
// sends the body at once, as the client does.
void BM_CurlUpload(benchmark::State& state) {
    const std::string path = scratch() / "curl.bin";
    if (::access(path.c_str(), R_OK) != 0) scratch().write("curl.bin", partData());
    const std::string command = std::string("curl -s -o /dev/null ") + (state.range(0) != 0 ? "-H 'Expect:' " : "") +
                                "-T " + path + " http://" + store().endpoint() + "/test-bucket/answered/curl";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPart));
}
BENCHMARK(BM_CurlUpload)->Arg(0)->Arg(1)->ArgName("noExpect")->UseRealTime()->Unit(benchmark::kMillisecond);

// What a curl process costs without any body: the floor under the curl figures.
void BM_CurlEmptyRequest(benchmark::State& state) {
    const std::string command = "curl -s -o /dev/null http://" + store().endpoint() + "/test-bucket/answered/empty";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
}
BENCHMARK(BM_CurlEmptyRequest)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
