# Opening a demo through the editor's main window against the reader alone.
add_executable(bench_gui bench_gui.cpp)
target_link_libraries(bench_gui PRIVATE brvgui benchmark::benchmark)
