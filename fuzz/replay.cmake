# Replay files: the header, the settings and the records a viewer takes from a downloaded file.
if(TARGET Tethra)
    grunk_add_fuzz(replay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ReplayFuzz.cpp LIBS Tethra Game Bedrox Base)
endif()
