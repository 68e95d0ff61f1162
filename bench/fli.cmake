# bench-decoders, FLI and IFF part: our FLI decoding against libavcodec's
# flic decoder and our PBM decoding against libavcodec's iff decoder, on the
# same inputs in the same run. Ends with "RATIO <name> <peer / ours>" lines.
if(benchmark_FOUND)
  pkg_check_modules(BENCH_AVPEERS IMPORTED_TARGET libavcodec libavformat libavutil)
  if(BENCH_AVPEERS_FOUND)
    set(fli_bench_src ${CMAKE_CURRENT_LIST_DIR}/fli_bench.cpp)
    target_sources(bench-decoders PRIVATE ${fli_bench_src})
    target_link_libraries(bench-decoders PRIVATE PkgConfig::BENCH_AVPEERS)
    set_property(SOURCE ${fli_bench_src} APPEND PROPERTY COMPILE_DEFINITIONS
      FLI_BENCH_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
  else()
    message(STATUS "libavcodec not found: bench-decoders has no FLI/IFF part")
  endif()
endif()
