# Parsing and laying out generated documents of 1 MB and 10 MB.
set(VARLIN_BENCH_PAGES /work/shared/bench CACHE PATH "Folder of the shared benchmark pages and generators")
if(EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  set(html_pages ${CMAKE_CURRENT_BINARY_DIR}/html-pages)
  add_custom_command(OUTPUT ${html_pages}/big-1mb.html ${html_pages}/big-10mb.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${html_pages}
    COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py 1 > ${html_pages}/big-1mb.html
    COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py 10 > ${html_pages}/big-10mb.html
    COMMENT "Generating the 1 MB and 10 MB HTML benchmark pages")
  add_custom_target(bench_html_pages DEPENDS ${html_pages}/big-1mb.html ${html_pages}/big-10mb.html)
  add_executable(bench_layout ${CMAKE_CURRENT_SOURCE_DIR}/bench_layout.cpp)
  add_dependencies(bench_layout bench_html_pages)
  target_link_libraries(bench_layout PRIVATE varlin_htmlcore benchmark::benchmark)
  target_compile_definitions(bench_layout PRIVATE VARLIN_BENCH_PAGE_DIR="${html_pages}")
endif()
