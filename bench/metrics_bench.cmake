# The metric library is not part of the stack the benchmarks link by default.
target_link_libraries(metrics_bench PRIVATE zdq_metric)
