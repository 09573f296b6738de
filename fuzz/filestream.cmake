# Settings records and replays read through a file stream, with counts that reach its refill.
if(TARGET Tethra)
    grunk_add_fuzz(filestream SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FileStreamFuzz.cpp LIBS Tethra Game Bedrox Base)
endif()
