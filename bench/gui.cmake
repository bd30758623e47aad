# Opening a demo through the editor's main window against the reader alone.
add_executable(bench_gui bench_gui.cpp)
target_link_libraries(bench_gui PRIVATE brvgui benchmark::benchmark)

# Reading, folding and drawing the Timeline of the large demo at 1,600 pixels.
brv_large_demo_bench(bench_timeline brvgui)

# Every command on a whole demo of 100,000 and of 1,000,000 blocks.
brv_large_demo_bench(bench_long brvgui)
