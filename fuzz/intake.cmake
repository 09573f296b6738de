# The server's round intake: client messages from three players, the rounds cut from them checked
# block by block and executed in a real game.
if(TARGET Tethra)
    grunk_add_fuzz(intake GAME_DATA SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RoundIntakeFuzz.cpp LIBS Tethra Game Bedrox Wirra Base)
endif()
