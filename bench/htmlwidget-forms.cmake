# Form controls on a display: SELECTs of 1,000 to 100,000 options built, submitted
# and reset (starts its own Xvfb when DISPLAY is unset).
if(TARGET varlin_testsupport AND TARGET varlin_htmlwidget)
  add_executable(bench_htmlwidget_forms ${CMAKE_CURRENT_SOURCE_DIR}/htmlwidget_forms.cpp)
  target_link_libraries(bench_htmlwidget_forms PRIVATE varlin_htmlwidget varlin_testsupport benchmark::benchmark)
endif()
