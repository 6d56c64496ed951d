# Parsing and laying out generated documents from 0.5 MB to 50 MB.
set(VARLIN_BENCH_PAGES /work/shared/bench CACHE PATH "Folder of the shared benchmark pages and generators")
if(EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  set(html_pages ${CMAKE_CURRENT_BINARY_DIR}/html-pages)
  set(html_page_files)
  set(html_page_commands)
  foreach(mb 0.5 1 5 10 20 50)
    list(APPEND html_page_files ${html_pages}/big-${mb}mb.html)
    list(APPEND html_page_commands
      COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py ${mb} > ${html_pages}/big-${mb}mb.html)
  endforeach()
  add_custom_command(OUTPUT ${html_page_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${html_pages}
    ${html_page_commands}
    COMMENT "Generating the HTML benchmark pages of 0.5 MB to 50 MB")
  add_custom_target(bench_html_pages DEPENDS ${html_page_files})
  add_executable(bench_layout ${CMAKE_CURRENT_SOURCE_DIR}/bench_layout.cpp)
  add_dependencies(bench_layout bench_html_pages)
  target_link_libraries(bench_layout PRIVATE varlin_htmlcore varlin_access benchmark::benchmark)
  target_compile_definitions(bench_layout PRIVATE VARLIN_BENCH_PAGE_DIR="${html_pages}")
endif()
