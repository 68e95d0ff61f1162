# bench-copier: the copier riverer against `cp -r` on a 200 MB stored disk
# set, and on an imploded set against StormLib's SCompExplode over the same
# streams, in the same run. Ends with "RATIO <name> <peer time / ours>" lines.
# Not a test: run it by hand on a release build.
add_executable(bench-copier ${CMAKE_CURRENT_LIST_DIR}/copier_bench.cpp)
target_link_libraries(bench-copier PRIVATE kit_diskset kit_codec)
target_compile_definitions(bench-copier PRIVATE COPIER_BENCH_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
add_dependencies(bench-copier riverer mkdisks)
find_library(BENCH_STORM_LIBRARY storm)
find_path(BENCH_STORM_INCLUDE_DIR StormLib.h)
if(BENCH_STORM_LIBRARY AND BENCH_STORM_INCLUDE_DIR)
  target_include_directories(bench-copier PRIVATE ${BENCH_STORM_INCLUDE_DIR})
  target_link_libraries(bench-copier PRIVATE ${BENCH_STORM_LIBRARY})
  target_compile_definitions(bench-copier PRIVATE COPIER_BENCH_STORMLIB=1)
else()
  message(STATUS "StormLib not found: bench-copier times the imploded set against our explode only")
endif()
