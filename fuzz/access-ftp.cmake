# Fuzz target of the FTP client's reply reader and listing parser.
varlin_add_fuzzer(fuzz_ftp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_ftp.cpp LIBS varlin_access)
