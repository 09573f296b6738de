# The peon's work and unload-dock searches against a plain nearest-by-distance scan.
grunk_add_bench(peon SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PeonBench.cpp LIBS Game Bedrox Base)
