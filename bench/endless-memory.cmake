# Peak memory of the library driver and of the program against streams that
# never end (needs the test support library, its scripted servers and Xvfb).
if(TARGET varlin_testsupport AND TARGET Varlin AND TARGET varlin_get)
  add_executable(bench_endless_memory ${CMAKE_CURRENT_SOURCE_DIR}/endless_memory_bench.cpp)
  add_dependencies(bench_endless_memory Varlin varlin_get)
  target_link_libraries(bench_endless_memory PRIVATE varlin_testsupport benchmark::benchmark)
  target_compile_definitions(bench_endless_memory PRIVATE VARLIN_PROGRAM="$<TARGET_FILE:Varlin>"
                             VARLIN_GET="$<TARGET_FILE:varlin_get>")
endif()
