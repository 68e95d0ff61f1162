# bench-terminal: introplay playing the demo show in a pseudo-terminal, once
# for each kind of terminal picture and terminal size: the bytes a second it
# writes, and its wall time against the show's length.
add_executable(bench-terminal ${CMAKE_CURRENT_LIST_DIR}/terminal_bytes.cpp)
target_compile_definitions(bench-terminal PRIVATE KIT_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
target_link_libraries(bench-terminal PRIVATE util)
add_dependencies(bench-terminal introplay demo_show)
