# The game's random number generator against std::mt19937.
grunk_add_bench(random SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RandomBench.cpp LIBS Base)
