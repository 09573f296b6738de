# The per-tick target scan and the trajectory plotter against plain loops.
grunk_add_bench(attacker SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AttackerBench.cpp LIBS Game Bedrox Base)
