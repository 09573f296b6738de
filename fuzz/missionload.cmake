# Mission files from outside: the front end's half and the mission's own, loaded and run a while.
if(TARGET GFX)
    grunk_add_fuzz(missionload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MissionLoadFuzz.cpp LIBS GFX Game Bedrox Util Base)
endif()
