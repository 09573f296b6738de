# Path searches on a 256 x 256 map with obstacles against a plain textbook A*.
if(TARGET Util)
    grunk_add_bench(pathing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PathingBench.cpp LIBS Util Base)
endif()
