# Image readers of the application: GIF, and X bitmaps with XPM version 1.
varlin_add_fuzzer(fuzz_gif SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gif.cpp LIBS varlin_app)
varlin_add_fuzzer(fuzz_xbm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xbm.cpp LIBS varlin_app)
