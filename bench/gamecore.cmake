# The time line against a std::priority_queue scheduler, and the checksum's trace summing.
if(TARGET Game)
    grunk_add_bench(gamecore SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GameCoreBench.cpp LIBS Game Bedrox Base)
endif()
