# The worker and task loader over arbitrary save records.
if(TARGET Game)
    grunk_add_fuzz(workerload SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WorkerLoadFuzz.cpp LIBS Game Bedrox Base)
endif()
