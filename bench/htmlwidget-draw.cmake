# The HTML widget on a display: laying out and drawing a large generated page, and
# scrolling through it page by page (starts its own Xvfb when DISPLAY is unset).
if(TARGET varlin_testsupport AND TARGET varlin_htmlwidget AND EXISTS ${VARLIN_BENCH_PAGES}/gen_big_html.py)
  set(VARLIN_WIDGET_BENCH_PAGE ${CMAKE_CURRENT_BINARY_DIR}/widget-page.html)
  add_custom_command(OUTPUT ${VARLIN_WIDGET_BENCH_PAGE}
    COMMAND python3 ${VARLIN_BENCH_PAGES}/gen_big_html.py 1.5 > ${VARLIN_WIDGET_BENCH_PAGE}
    COMMENT "Generating the widget benchmark page")
  add_custom_target(bench_htmlwidget_page DEPENDS ${VARLIN_WIDGET_BENCH_PAGE})
  add_executable(bench_htmlwidget_draw ${CMAKE_CURRENT_SOURCE_DIR}/htmlwidget_draw.cpp)
  add_dependencies(bench_htmlwidget_draw bench_htmlwidget_page)
  target_link_libraries(bench_htmlwidget_draw PRIVATE varlin_htmlwidget varlin_testsupport benchmark::benchmark)
  target_compile_definitions(bench_htmlwidget_draw PRIVATE VARLIN_WIDGET_BENCH_PAGE="${VARLIN_WIDGET_BENCH_PAGE}")
endif()
# Pages of hostile shape against ordinary pages of the same size (ratios of times).
if(TARGET varlin_testsupport AND TARGET varlin_htmlwidget)
  add_executable(bench_hostile_shapes ${CMAKE_CURRENT_SOURCE_DIR}/hostile_shapes.cpp)
  target_link_libraries(bench_hostile_shapes PRIVATE varlin_htmlwidget varlin_testsupport benchmark::benchmark)
endif()
