# Fuzz targets of the access library's network side.
varlin_add_fuzzer(fuzz_http_reply SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_http_reply.cpp LIBS varlin_access)
varlin_add_fuzzer(fuzz_auth SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_auth.cpp LIBS varlin_access)
