# A unit's flight from danger against one danger read per unit.
grunk_add_bench(unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UnitBench.cpp LIBS Game Bedrox Base)
