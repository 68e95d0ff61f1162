# player_fade_timing: how many fade steps a second the player shows through
# the SDL front end on the real clock (the target is 70), optionally on the
# FM driver's tick with its sound going to a PulseAudio server of its own.
add_executable(player_fade_timing ${CMAKE_CURRENT_LIST_DIR}/player_fade_timing.cpp)
target_link_libraries(player_fade_timing PRIVATE player_core)
target_compile_definitions(player_fade_timing PRIVATE KIT_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(player_fade_timing fmmus demo_show)
