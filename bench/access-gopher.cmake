# The Gopher menu and CSO builders and the WAIS source converter on ordinary and
# hostile inputs of the same size.
add_executable(bench_gopher ${CMAKE_CURRENT_SOURCE_DIR}/bench_gopher.cpp)
target_link_libraries(bench_gopher PRIVATE varlin_access benchmark::benchmark benchmark::benchmark_main)
