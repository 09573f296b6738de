# The packed game settings of lobby messages and replays: every input is read or refused.
if(TARGET Game)
    grunk_add_fuzz(gamesettings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/GameSettingsFuzz.cpp LIBS Game Bedrox Base)
endif()
