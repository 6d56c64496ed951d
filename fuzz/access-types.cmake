# The mailcap and mime.types readers, and the expansion of the viewer commands they register.
varlin_add_fuzzer(fuzz_types SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_types.cpp LIBS varlin_access)
