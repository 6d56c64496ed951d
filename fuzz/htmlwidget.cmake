# The HTML parser and formatter, laid out with fonts made in memory; tables alone.
varlin_add_fuzzer(fuzz_html SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_html.cpp LIBS varlin_htmlcore)
varlin_add_fuzzer(fuzz_table_layout SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_table_layout.cpp LIBS varlin_htmlcore)
