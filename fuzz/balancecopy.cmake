# The binary balance copy of a replay: its hand-over, the load from it and the readers over it.
if(TARGET Game)
    grunk_add_fuzz(balancecopy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BalanceCopyFuzz.cpp LIBS Game Bedrox Base)
endif()
