// An object store's context starts the process's metrics service with the store's
// "metrics.*" settings; the service then writes its dumps to the metrics files, and a reader
// that knows only the file format finds the reported values there.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/cpp/MetricParsers.h"
#include "testing/cpp/ScratchDir.h"
#include "wirax-cloud/ccapi/common/WdcStoreContext.h"
#include "wirax-cloud/core/WdcStoreHandleCtx.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/WdoStoreConfig.h"
#include "wirax-store/core/WdoStoreCore.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

// The samples of one metric in a dump: label value (empty without labels) -> value text.
std::map<std::string, std::string> samplesOf(const metric_test::Json& dump, const std::string& name) {
    std::map<std::string, std::string> out;
    for (const auto& item : dump.items) {
        if (item.at("name").text != name) continue;
        for (const auto& m : item.at("metrics").items) {
            const auto& labels = m.at("labels").members;
            out[labels.empty() ? std::string() : labels[0].second.text] = m.at("value").text;
        }
    }
    return out;
}

std::shared_ptr<WdcStoreHandleCtx> startStore(const std::map<std::string, std::string>& values) {
    auto config = std::make_shared<WdoStoreConfig>();
    for (const auto& [k, v] : values) config->setString(k, v);
    static std::vector<std::shared_ptr<WdcStoreContext>> kept;
    auto context = std::make_shared<WdcStoreContext>(config, std::make_shared<std::string>("kvy://metrics-bucket/"));
    auto ctx = std::make_shared<WdcStoreHandleCtx>();
    context->init(ctx, nullptr);
    kept.push_back(context);
    return ctx;
}

TEST(WdcMetricsFilesTest, AStoreStartsTheServiceThatWritesReadableMetricsFiles) {
    wirax::testing::ScratchDir scratch("store-metrics");
    const std::map<std::string, std::string> base = {{"fs.wdo.endpoint", "127.0.0.1:9"},
                                                     {"fs.wdo.accessKeyId", "AK"},
                                                     {"fs.wdo.accessKeySecret", "SK"},
                                                     {"fs.wdo.tmp.data.cleaner.enable", "false"}};

    // A store whose metrics settings are out of range fails, naming the setting, and starts
    // nothing.
    auto refusedValues = base;
    refusedValues["fs.wdo.metrics.file.interval.sec"] = "0";
    auto refused = startStore(refusedValues);
    EXPECT_EQ(refused->getStatus()->code, WdoCode::OptionParseError);
    EXPECT_NE(refused->getStatus()->message->find("\"fs.wdo.metrics.file.interval.sec\", value: 0"), std::string::npos)
        << *refused->getStatus()->message;
    auto service = WdoStoreCore::getInstance().getMetricsService();
    EXPECT_EQ(service->getMetricsLevel(), 0);

    auto values = base;
    values["fs.wdo.metrics.level"] = "3";
    values["fs.wdo.metrics.file.enable"] = "true";
    values["fs.wdo.metrics.file.interval.sec"] = "1";
    values["fs.wdo.metrics.file.pid.append.enable"] = "true";
    values["fs.wdo.metrics.file.dir"] = scratch / "metrics";
    values["fs.wdo.metrics.file.conf.dir"] = scratch / "conf";
    auto ctx = startStore(values);
    ASSERT_TRUE(ctx->isOk()) << *ctx->getStatus()->message;
    ASSERT_EQ(service->getMetricsLevel(), 3);

    const std::string& requests = wdoMetricName(WdoMetric::RequestCount);
    const std::string& codes = wdoMetricName(WdoMetric::CodeHttpclientCount);
    service->incCounter(WDO_METRICS_STATIC, requests, {}, 5);
    service->incCounter(WDO_METRICS_DYNAMIC, codes, {"503"}, 2);

    // The dump thread writes once a second; wait for a line with the updates.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        for (const auto& line : metric_test::ownMetricsFileLines(scratch / "metrics")) {
            auto dump = metric_test::JsonReader::parse(metric_test::metricsLineText(line));
            auto total = samplesOf(dump, requests);
            auto byCode = samplesOf(dump, codes);
            if (total[""] == "5" && byCode["503"] == "2") {
                found = true;
                // The process gauges of the library are written beside the store's own.
                bool libraryGauge = false;
                for (const auto& item : dump.items) libraryGauge |= item.at("name").text.starts_with("zdq_");
                EXPECT_TRUE(libraryGauge);
            }
        }
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(found) << "no metrics line with the updates";

    // A second store does not restart or reconfigure the service.
    auto other = base;
    other["fs.wdo.metrics.level"] = "1";
    EXPECT_TRUE(startStore(other)->isOk());
    EXPECT_EQ(service->getMetricsLevel(), 3);
}

}  // namespace
