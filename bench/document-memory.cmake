# What hostile documents cost in memory with and without the document bounds
# (peak resident size per case, each in a child process).
add_executable(bench_document_memory ${CMAKE_CURRENT_SOURCE_DIR}/document_memory_bench.cpp)
target_link_libraries(bench_document_memory PRIVATE varlin_access varlin_htmlcore varlin_platform
                      benchmark::benchmark benchmark::benchmark_main)
