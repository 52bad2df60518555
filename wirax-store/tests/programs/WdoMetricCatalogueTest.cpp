// The catalogue as a fresh process registers it: every row in its manager with its kind,
// help text and label, the settings of the first start applied to the metrics it makes,
// and a name taken by another component before the start left to that component.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "metric/counter.h"
#include "metric/dynamic_counter.h"
#include "metric/summary.h"
#include "wirax-store/core/WdoMetricsService.h"
#include "wirax-store/core/metrics/WdoMetricCatalogue.h"

namespace {

using namespace zdq::metric;

int expectedType(WdoMetricKind kind) {
    switch (kind) {
        case WdoMetricKind::Counter:
        case WdoMetricKind::LabelledCounter:
            return counter_type;
        case WdoMetricKind::GaugeInt:
        case WdoMetricKind::GaugeDouble:
            return gauge_type;
        default:
            return summary_type;
    }
}

TEST(WdoMetricCatalogueTest, EveryRowRegistersWithItsKindHelpAndLabel) {
    auto statics = default_static_metric_manager::instance();
    auto dynamics = default_dynamic_metric_manager::instance();
    // Another component holds the request counter's name with a gauge before the start.
    auto foreign = std::make_shared<gauge_t>(wdoMetricName(WdoMetric::RequestCount), "foreign");
    ASSERT_TRUE(statics->register_metric(foreign));

    auto service = std::make_shared<WdoMetricsService>();
    WdoMetricsSettings settings;
    settings.level = 1;
    settings.maxLabelSize = 2;
    settings.summaryMaxAge = 30;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(service->init(settings).isOk());
    const std::string refused = testing::internal::GetCapturedStderr();
    const std::string duplicate = "duplicate registered metric name: ";
    EXPECT_NE(refused.find(duplicate + wdoMetricName(WdoMetric::RequestCount) + "\n"), std::string::npos) << refused;
    EXPECT_EQ(refused.find(duplicate), refused.rfind(duplicate)) << "one refusal only: " << refused;

    std::size_t staticRows = 0;
    std::size_t labelledRows = 0;
    for (const auto& row : kWdoMetricCatalogue) {
        SCOPED_TRACE(std::string(row.name));
        const std::string name(row.name);
        std::shared_ptr<metric_t> held;
        if (wdoMetricKindLabelled(row.kind)) {
            ++labelledRows;
            held = dynamics->find(name);
            ASSERT_TRUE(held);
            ASSERT_EQ(held->labels_name().size(), 1u);
            EXPECT_EQ(held->labels_name()[0], row.label);
        } else {
            ++staticRows;
            held = statics->get_metric_static<static_metric>(name);
            ASSERT_TRUE(held);
            EXPECT_TRUE(held->labels_name().empty());
            if (row.id == WdoMetric::RequestCount) {
                EXPECT_EQ(held, foreign);
                continue;
            }
        }
        EXPECT_EQ(held->metric_type(), expectedType(row.kind));
        EXPECT_EQ(held->help(), row.help);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<gauge_d>(held)), row.kind == WdoMetricKind::GaugeDouble);
        if (row.kind == WdoMetricKind::Summary) {
            EXPECT_EQ(std::dynamic_pointer_cast<summary_t>(held)->quantiles(),
                      (std::vector<double>{0.5, 0.9, 0.95, 0.99}));
        }
    }
    EXPECT_EQ(staticRows, 56u);
    EXPECT_EQ(labelledRows, 26u);
    EXPECT_EQ(statics->metric_count(), staticRows);
    EXPECT_EQ(dynamics->metric_count(), labelledRows);

    // The foreign gauge is not the catalogue's counter: the service's counter updates
    // leave it alone.
    service->incCounter(WDO_METRICS_STATIC, wdoMetricName(WdoMetric::RequestCount), {}, 7);
    EXPECT_EQ(foreign->value(), 0);

    // metrics.dynamic.label.size bounds the series of every labelled metric.
    for (const char* bucket : {"b1", "b2", "b3"}) {
        service->incCounter(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketListObjectsCount), {bucket}, 1);
        service->updateSummary(WDO_METRICS_DYNAMIC, wdoMetricName(WdoMetric::BucketListObjectsLatency), {bucket}, 1);
    }
    auto counter = dynamics->get_metric_dynamic<dynamic_counter_1t>(wdoMetricName(WdoMetric::BucketListObjectsCount));
    auto summary = dynamics->get_metric_dynamic<dynamic_summary_1>(wdoMetricName(WdoMetric::BucketListObjectsLatency));
    ASSERT_TRUE(counter && summary);
    EXPECT_EQ(counter->label_value_count(), 2);
    EXPECT_EQ(counter->value({"b3"}), 0);
    EXPECT_EQ(summary->label_value_count(), 2);
    // The summary window sets the library's label age limit.
    EXPECT_EQ(zdq_label_max_age.load(), 30);
    EXPECT_EQ(zdq_label_check_expire_duration.load(), 600);
}

}  // namespace
