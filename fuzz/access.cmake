# Fuzz targets of the access library.
varlin_add_fuzzer(fuzz_url SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_url.cpp LIBS varlin_access)
# The redirection path with hostile Locations, through a server thread on 127.0.0.1.
varlin_add_fuzzer(fuzz_redirect SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_redirect.cpp LIBS varlin_access)
# The local directory listing of hostile file names.
varlin_add_fuzzer(fuzz_dir_listing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_dir_listing.cpp LIBS varlin_access)
# Compressed content decoding: text buffers, local compressed files, inline-image files.
varlin_add_fuzzer(fuzz_compressed SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_compressed.cpp LIBS varlin_access)
