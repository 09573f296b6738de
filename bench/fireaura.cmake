# The fire-starter service and the aura pass against a plain loop and std::partial_sort.
grunk_add_bench(fireaura SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FireAuraBench.cpp LIBS Game Bedrox Base)
