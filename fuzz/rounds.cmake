# Round messages from the server: the decoder, the round queue and the command executor.
if(TARGET Tethra)
    grunk_add_fuzz(rounds GAME_DATA SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RoundsFuzz.cpp LIBS Tethra Game Bedrox Base)
endif()
