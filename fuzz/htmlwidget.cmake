# The HTML parser and formatter, laid out with fonts made in memory.
varlin_add_fuzzer(fuzz_html SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_html.cpp LIBS varlin_htmlcore)
