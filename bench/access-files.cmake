# Local files and the type tables: a large directory listing, a large local page
# (the generated page of access-stream.cmake), reading the system's mailcap and
# mime.types, and type guessing with their suffixes.
set(VARLIN_BENCH_PAGES /work/shared/bench CACHE PATH "Folder of the shared benchmark pages and generators")
add_executable(bench_files ${CMAKE_CURRENT_SOURCE_DIR}/bench_files.cpp)
target_link_libraries(bench_files PRIVATE varlin_access benchmark::benchmark benchmark::benchmark_main)
if(EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  add_dependencies(bench_files bench_stream_page)
  target_compile_definitions(bench_files PRIVATE VARLIN_BENCH_PAGE="${CMAKE_CURRENT_BINARY_DIR}/big-page.html")
endif()
