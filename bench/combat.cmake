# Area damage and the burn pass against plain loops over the same objects.
grunk_add_bench(combat SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/CombatBench.cpp LIBS Game Bedrox Base)
