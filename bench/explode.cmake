# bench-decoders, explode part: our explode against StormLib's on the same
# streams, in the same run.
if(benchmark_FOUND)
  set(explode_bench_src ${CMAKE_CURRENT_LIST_DIR}/explode_bench.cpp)
  target_sources(bench-decoders PRIVATE ${explode_bench_src})
  set_property(SOURCE ${explode_bench_src} APPEND PROPERTY COMPILE_DEFINITIONS
    EXPLODE_BENCH_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
  find_library(BENCH_STORM_LIBRARY storm)
  find_path(BENCH_STORM_INCLUDE_DIR StormLib.h)
  if(BENCH_STORM_LIBRARY AND BENCH_STORM_INCLUDE_DIR)
    target_include_directories(bench-decoders PRIVATE ${BENCH_STORM_INCLUDE_DIR})
    target_link_libraries(bench-decoders PRIVATE ${BENCH_STORM_LIBRARY})
    set_property(SOURCE ${explode_bench_src} APPEND PROPERTY COMPILE_DEFINITIONS EXPLODE_BENCH_STORMLIB=1)
  else()
    message(STATUS "StormLib not found: bench-decoders times our explode alone")
  endif()
endif()
