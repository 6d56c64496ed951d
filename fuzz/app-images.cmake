# Image readers of the application: GIF, X bitmaps with XPM version 1, and XPM.
varlin_add_fuzzer(fuzz_gif SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gif.cpp LIBS varlin_app)
varlin_add_fuzzer(fuzz_xbm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xbm.cpp LIBS varlin_app)
varlin_add_fuzzer(fuzz_xpm SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_xpm.cpp LIBS varlin_app)
# The inline-image path for one fetched file: GIF, then X bitmap, then XPM.
varlin_add_fuzzer(fuzz_inline_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_inline_image.cpp LIBS varlin_app)
