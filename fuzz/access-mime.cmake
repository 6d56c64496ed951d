# The MIME header parser, fed through the stream stack into the text buffer.
varlin_add_fuzzer(fuzz_mime SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_mime.cpp LIBS varlin_access)
