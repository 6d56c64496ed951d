# Fuzz target of the news client's reply and header parsers.
varlin_add_fuzzer(fuzz_nntp_reply SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_nntp_reply.cpp LIBS varlin_access)
