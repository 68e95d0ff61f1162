# player_fm_bench: the FM music driver's share of a core while it plays (on
# the virtual clock), and the fade rate of a show with it through the SDL
# front end on SDL's dummy video and audio drivers (the target is 70 a second).
add_executable(player_fm_bench ${CMAKE_CURRENT_LIST_DIR}/player_fm_bench.cpp)
target_link_libraries(player_fm_bench PRIVATE player_core)
add_dependencies(player_fm_bench fmmus demomus demo_show)
