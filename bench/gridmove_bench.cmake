# Loading and saving a large grid: build/bin/gridmove_bench (needs libGridmove.so beside it).
add_executable(gridmove_bench ${CMAKE_CURRENT_SOURCE_DIR}/gridmove_bench.cc)
target_link_libraries(gridmove_bench PRIVATE gridmove_logic qv::host_emulator benchmark::benchmark)
add_dependencies(gridmove_bench Gridmove)
