# The server's round intake, every field checked, against a size-only intake.
if(TARGET Tethra)
    grunk_add_bench(intake SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/IntakeBench.cpp LIBS Tethra Game Bedrox Wirra Base)
endif()
