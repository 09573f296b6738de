# Pipe-network splits and merges against a plain breadth-first fill, and power rebalancing against
# a standard-library priority queue.
if(TARGET Game)
    grunk_add_bench(economy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/EconomyBench.cpp LIBS Game Bedrox Base)
    target_compile_definitions(bench_economy PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
endif()
