# The order loader over arbitrary saved order records.
if(TARGET Game)
    grunk_add_fuzz(orderload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OrderLoadFuzz.cpp LIBS Game Bedrox Base)
endif()
