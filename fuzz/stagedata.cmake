# The stage-data reader over outside bytes: tags, object frames, player blocks and kept blocks.
if(TARGET Game)
    grunk_add_fuzz(stagedata SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StageDataFuzz.cpp LIBS Game Bedrox Base)
endif()
