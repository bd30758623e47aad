# Opening a demo through the editor's main window against the reader alone.
add_executable(bench_gui bench_gui.cpp)
target_link_libraries(bench_gui PRIVATE brvgui benchmark::benchmark)

# Reading, folding and drawing the Timeline of the large demo at 1,600 pixels.
add_executable(bench_timeline bench_timeline.cpp)
target_link_libraries(bench_timeline PRIVATE brvgui benchmark::benchmark)
target_compile_definitions(bench_timeline PRIVATE
  BRV_DEMO_DIR="${BRV_DEMO_DIR}"
  BRV_BENCH_DATA_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  BRV_MAKE_LARGE_DEMO="$<TARGET_FILE:make_large_demo>")
add_dependencies(bench_timeline make_large_demo)
