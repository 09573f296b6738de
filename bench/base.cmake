# Stacks, strings, the compact integer and CRC against their standard baselines.
grunk_add_bench(base SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BaseBench.cpp LIBS Base z)
