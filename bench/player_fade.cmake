# player_fade_timing: how many fade steps a second the player shows through
# the SDL front end on the real clock (the target is 70).
add_executable(player_fade_timing ${CMAKE_CURRENT_LIST_DIR}/player_fade_timing.cpp)
target_link_libraries(player_fade_timing PRIVATE player_core)
