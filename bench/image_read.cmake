# bench-image-read: every file of a 1.44 MB floppy image extracted through the
# DOS world's image drive against `mcopy -s` of the same image, in the same
# run. Ends with "RATIO image-read <mcopy time / ours>". Needs mtools.
# Not a test: run it by hand on a release build.
add_executable(bench-image-read ${CMAKE_CURRENT_LIST_DIR}/image_read_bench.cpp)
target_link_libraries(bench-image-read PRIVATE kit_host)
