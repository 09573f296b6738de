# Mission scripts from outside files: an action list read, linked and run for a while.
if(TARGET Game)
    grunk_add_fuzz(actionlist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ActionListFuzz.cpp LIBS Game Bedrox Util Base)
endif()
