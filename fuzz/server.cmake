# Client messages to the server game instance of a hosted game.
if(TARGET Tethra)
    grunk_add_fuzz(server SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ServerFuzz.cpp LIBS Tethra Game Bedrox Wirra Base)
endif()
