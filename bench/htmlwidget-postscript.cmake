# PostScript of a 300 KB generated page, laid out with fonts made in memory, and
# html2ps on the same page; the first reports its time as a ratio to html2ps's.
find_program(VARLIN_HTML2PS html2ps)
if(TARGET varlin_htmlwidget AND VARLIN_HTML2PS AND EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  set(VARLIN_PS_BENCH_PAGE ${CMAKE_CURRENT_BINARY_DIR}/postscript-page.html)
  add_custom_command(OUTPUT ${VARLIN_PS_BENCH_PAGE}
    COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py 0.3 > ${VARLIN_PS_BENCH_PAGE}
    COMMENT "Generating the PostScript benchmark page")
  add_custom_target(bench_postscript_page DEPENDS ${VARLIN_PS_BENCH_PAGE})
  add_executable(bench_htmlwidget_postscript ${CMAKE_CURRENT_SOURCE_DIR}/htmlwidget_postscript.cpp)
  add_dependencies(bench_htmlwidget_postscript bench_postscript_page)
  target_link_libraries(bench_htmlwidget_postscript PRIVATE varlin_htmlwidget benchmark::benchmark)
  target_compile_definitions(bench_htmlwidget_postscript PRIVATE
    VARLIN_PS_BENCH_PAGE="${VARLIN_PS_BENCH_PAGE}" VARLIN_HTML2PS="${VARLIN_HTML2PS}")
endif()
