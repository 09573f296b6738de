# Vision plots and the map-object registry against plain baselines.
grunk_add_bench(worldmodel SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WorldModelBench.cpp LIBS Game Bedrox Base)
