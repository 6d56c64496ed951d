# What the access-authorisation client reads from a refusal, on ordinary and
# hostile inputs of the same size.
add_executable(bench_auth ${CMAKE_CURRENT_SOURCE_DIR}/bench_auth.cpp)
target_link_libraries(bench_auth PRIVATE varlin_access benchmark::benchmark benchmark::benchmark_main)
