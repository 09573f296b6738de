# The cost per unit of a tick of moving, scanning units from 100 to 3200 units.
grunk_add_bench(unitscale SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/UnitScaleBench.cpp LIBS Game Bedrox Base)
