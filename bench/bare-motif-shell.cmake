# The Motif window alone: a shell with the kinds of widgets a document window
# has and no browser code, for bench/form_page_vs_peers.sh to measure beside the
# program's own window.
add_executable(bench_bare_motif_shell ${CMAKE_CURRENT_SOURCE_DIR}/bare_motif_shell.cpp)
target_link_libraries(bench_bare_motif_shell PRIVATE varlin_xmx)
