# bench-export: introplay exporting the demo show to a video file, against
# the show's own running time (RATIO export-mkv; the target is 20 or more).
add_executable(bench-export ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
target_compile_definitions(bench-export PRIVATE KIT_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(bench-export introplay demo_show)
