# The world model's readers of saved and stage data: simple events, tile indices, last-seen records.
grunk_add_fuzz(worldload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WorldLoadFuzz.cpp LIBS Game Bedrox Base)
