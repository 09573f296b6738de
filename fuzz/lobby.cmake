# The lobby client's dispatcher of lobby messages.
if(TARGET Tethra)
    grunk_add_fuzz(lobby SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LobbyFuzz.cpp LIBS Tethra Game Bedrox Wirra Base)
endif()
