# Peak memory of the program on hostile image pages (needs the test support
# library, nginx and Xvfb).
if(TARGET varlin_testsupport AND TARGET Varlin)
  add_executable(bench_image_memory ${CMAKE_CURRENT_SOURCE_DIR}/image_memory_bench.cpp)
  add_dependencies(bench_image_memory Varlin)
  target_link_libraries(bench_image_memory PRIVATE varlin_testsupport benchmark::benchmark)
  target_compile_definitions(bench_image_memory PRIVATE VARLIN_PROGRAM="$<TARGET_FILE:Varlin>")
endif()
