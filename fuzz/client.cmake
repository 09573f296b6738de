# The messages a client takes from a remote server, with frames run between them.
if(TARGET Tethra)
    grunk_add_fuzz(client GAME_DATA SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ClientFuzz.cpp LIBS Tethra Game Bedrox Wirra Base)
endif()
