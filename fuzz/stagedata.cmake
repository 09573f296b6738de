# The stage-data reader over outside bytes, in a real game: tags, object frames, the scenery, pile,
# structure and unit records, player blocks and kept blocks.
if(TARGET Game)
    grunk_add_fuzz(stagedata GAME_DATA SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StageDataFuzz.cpp LIBS Game Bedrox Base)
endif()
