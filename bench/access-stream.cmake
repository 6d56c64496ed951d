# The stream stack from a server reply to the text buffer, over the generated
# benchmark page (the generator lives with the shared benchmark pages).
set(VARLIN_BENCH_PAGES /work/shared/bench CACHE PATH "Folder of the shared benchmark pages and generators")
if(EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  set(VARLIN_BENCH_PAGE ${CMAKE_CURRENT_BINARY_DIR}/big-page.html)
  add_custom_command(OUTPUT ${VARLIN_BENCH_PAGE}
    COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py 5.5 > ${VARLIN_BENCH_PAGE}
    COMMENT "Generating the benchmark page")
  add_custom_target(bench_stream_page DEPENDS ${VARLIN_BENCH_PAGE})
  add_executable(bench_stream ${CMAKE_CURRENT_SOURCE_DIR}/bench_stream.cpp)
  add_dependencies(bench_stream bench_stream_page)
  target_link_libraries(bench_stream PRIVATE varlin_access benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_stream PRIVATE VARLIN_BENCH_PAGE="${VARLIN_BENCH_PAGE}")
endif()
