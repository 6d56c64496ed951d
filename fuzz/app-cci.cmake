# Fuzz target of the remote-control server's request handling.
varlin_add_fuzzer(fuzz_cci SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_cci.cpp LIBS varlin_app)
