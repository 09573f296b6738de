# Hash maps, slot arrays, lists, pools and heaps against their standard baselines.
grunk_add_bench(containers SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ContainersBench.cpp LIBS Base)
