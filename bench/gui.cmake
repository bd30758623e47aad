# Opening a demo through the editor's main window against the reader alone.
add_executable(bench_gui bench_gui.cpp)
target_link_libraries(bench_gui PRIVATE brvgui benchmark::benchmark)

# Reading, folding and drawing the Timeline of the large demo at 1,600 pixels.
brv_large_demo_bench(bench_timeline brvgui)

# Every command on a whole demo of 100,000 and of 1,000,000 blocks.
brv_large_demo_bench(bench_long brvgui)

# Every block of a real demo drawn by the renderer library (needs a display).
find_package(OpenGL)
find_package(X11)
if(TARGET brvrender AND TARGET OpenGL::GLX)
  add_executable(bench_render bench_render.cpp)
  target_link_libraries(bench_render PRIVATE brvcore benchmark::benchmark OpenGL::GLX X11::X11 ${CMAKE_DL_LIBS})
  target_compile_definitions(bench_render PRIVATE BRV_DEMO_DIR="${BRV_DEMO_DIR}" BRV_QUAKE_DIR="${BRV_QUAKE_DIR}"
                             BRV_RENDERER="$<TARGET_FILE:brvrender>")
  add_dependencies(bench_render brvrender)
endif()
