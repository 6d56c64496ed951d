# The widget's search, hit testing and text export over laid-out documents.
varlin_add_fuzzer(fuzz_widget_search SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_widget_search.cpp LIBS varlin_htmlwidget)
