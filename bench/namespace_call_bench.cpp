// One namespace operation's round trip through the whole stack (meta table, perform, the
// call frame, the namespace client, HTTP) against the namespace emulator, on the caller's
// thread and in the background, side by side with a raw libcurl POST of the same signed
// request on one kept-alive connection to the same emulator. The operation is
// allowSnapshot: one request, an answer that is a status only.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/cpp/EmulatorProcess.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreConfig.h"
#include "wfs-client-nextarch/ccapi/common/WfsStoreSystem.h"
#include "wfs-client-nextarch/core/WfsBuiltinKinds.h"
#include "wirax-store/core/WdoAllowSnapshotCall.h"
#include "wirax-store/core/WdoLoginUser.h"
#include "wirax-store/core/WdoMetaOperation.h"
#include "wirax-store/core/WdoStoreHandleCtx.h"
#include "wirax-store/core/WdoStoreRepository.h"
#include "wirax-store/core/WdoStoreService.h"

namespace {

using wirax::testing::EmulatorProcess;
std::shared_ptr<std::string> text(const std::string& v) { return std::make_shared<std::string>(v); }

// The emulator starts on the first call and the same process serves each benchmark in this
// program, since the static is set once. If the start throws, the static stays unset and a later
// call tries again. The control request puts /bench in place before a benchmark can name it.
EmulatorProcess& service() {
    static std::unique_ptr<EmulatorProcess> process = [] {
        auto p = std::make_unique<EmulatorProcess>("namespace_service.py");
        const auto error = p->start();
        if (!error.empty()) throw std::runtime_error("namespace emulator: " + error);
        p->request("POST", "/__control/inodes", R"([{"path": "/bench", "isDir": true}])");
        return p;
    }();
    return *process;
}

std::shared_ptr<WfsStoreSystem> store(bool async) {
    WfsBuiltinKinds::registerAll();
    auto config = std::make_shared<WfsStoreConfig>();
    config->storeUri = text("tqr://ns1." + service().endpoint() + "/");
    config->loginUser = std::make_shared<WdoLoginUser>(text("alice"));
    config->setString("fs.tqr.accessKeyId", "test-ak");
    config->setString("fs.tqr.accessKeySecret", "test-sk");
    config->setString("fs.tqr.second.level.domain.enable", "true");
    config->setString("fs.tqr.region", "cn-test");
    config->setString("fs.tqr.tmp.data.cleaner.enable", "false");
    // The one setting that differs between the two stack benchmarks; the rest of the configuration
    // is shared, so their difference in time comes from this switch.
    config->setString("fs.tqr.async.enable", async ? "true" : "false");
    auto ctx = std::make_shared<WdoHandleCtx>();
    auto s = std::dynamic_pointer_cast<WfsStoreSystem>(
        WdoStoreService::getInstance()->getRepository()->getStore(ctx, config));
    // The cast gives null both for a missing store and for a store of another type, so one check
    // covers both.
    if (!s) throw std::runtime_error("store did not start");
    return s;
}

// The store and its meta operation are made before the loop and stay out of the timing. The
// context, options and call are new in each iteration, so their construction counts as part of the
// operation's cost.
void throughTheStack(benchmark::State& state, bool async) {
    auto s = store(async);
    auto meta = s->getMetaOperation();
    for (auto _ : state) {
        auto ctx = s->createStoreHandleCtx(nullptr);
        auto options = meta->allowSnapshotOptions(ctx);
        options->path = text("/bench");
        auto call = meta->allowSnapshotCall(ctx, options);
        s->perform(ctx, call);
        // Both are checked so that a failed or unanswered call ends the run with an error and is
        // not timed as a fast success.
        if (!ctx->isOk() || !call->result) {
            state.SkipWithError("allowSnapshot failed");
            return;
        }
    }
}

void BM_AllowSnapshotCallerThread(benchmark::State& state) { throughTheStack(state, false); }
void BM_AllowSnapshotBackground(benchmark::State& state) { throughTheStack(state, true); }

std::string v1Signature(const std::string& secret, const std::string& toSign) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    size_t length = 0;
    EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, secret.data(), secret.size(),
              reinterpret_cast<const unsigned char*>(toSign.data()), toSign.size(), digest, sizeof digest, &length);
    // Base64 turns each started group of 3 bytes into 4 characters: the 20 bytes of SHA-1 give 4 *
    // ((20 + 2) / 3) = 28. EVP_EncodeBlock also writes a closing NUL, which lands on the string's
    // own terminator.
    std::string out(4 * ((length + 2) / 3), '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, static_cast<int>(length));
    return out;
}

// libcurl's write callback. It keeps the length of the answer but not its bytes, and must return
// the full byte count, because libcurl takes any other number as a write error and fails the
// transfer.
size_t discard(char*, size_t size, size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(static_cast<size_t>(size * count), ' ');
    return size * count;
}

// The same request, built and signed (V1) by hand, on one kept-alive connection.
void BM_ReferenceRawCurlPost(benchmark::State& state) {
    const std::string url = "http://" + service().endpoint() + "/ns1/?dfs";
    const std::string body =
        "<request><clientVersion>1</clientVersion><instanceName>ns1</instanceName>"
        "<requestType>allowSnapshot</requestType><user>alice</user><parameters><path>/bench</path></parameters>"
        "</request>";
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps only the pointer to the body, so the string must outlive every transfer of the
    // loop. Setting it also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    for (auto _ : state) {
        char date[64];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        // The empty second line is the place of Content-MD5, which this request does not send. The
        // date, content type and extend field must match the headers below character for
        // character, or the signature will not fit the request.
        const std::string toSign =
            std::string("POST\n\napplication/xml\n") + date + "\nx-kvy-hdfs-extend-field:allowSnapshot\n/ns1/?dfs";
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Content-Type: application/xml");
        headers = curl_slist_append(headers, (std::string("Date: ") + date).c_str());
        headers = curl_slist_append(headers, "x-kvy-hdfs-extend-field: allowSnapshot");
        headers = curl_slist_append(headers, ("Authorization: KVY test-ak:" + v1Signature("test-sk", toSign)).c_str());
        // The handle refers to this list without copying it, so the list is freed only after the
        // transfer.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        answer.clear();
        const CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        // An HTTP error status still leaves rc at CURLE_OK, hence the separate check; status stays
        // 0 when no response came. Leaving by break lets the handle be cleaned up below.
        if (rc != CURLE_OK || status != 200) {
            state.SkipWithError("raw POST failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
}

}  // namespace

// Wall time is measured because the caller mostly waits for the emulator or a background thread,
// and its own CPU time would leave that out.
BENCHMARK(BM_AllowSnapshotCallerThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AllowSnapshotBackground)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReferenceRawCurlPost)->Unit(benchmark::kMicrosecond)->UseRealTime();
