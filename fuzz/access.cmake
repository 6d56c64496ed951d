# Fuzz targets of the access library.
varlin_add_fuzzer(fuzz_url SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_url.cpp LIBS varlin_access)
