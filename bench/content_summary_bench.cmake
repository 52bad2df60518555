# The namespace emulator serves the tree; TBB sets the walk's parallelism.
find_package(TBB REQUIRED)
target_link_libraries(content_summary_bench PRIVATE wirax_testing TBB::tbb)
