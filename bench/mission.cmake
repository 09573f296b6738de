# Mission threads in a real game: a tick with 1,000 looping threads against the same game without.
if(TARGET Game)
    grunk_add_bench(mission SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MissionBench.cpp LIBS Game Bedrox Util Base)
    # A game created without an application object reads its balance file from the working folder.
    set(mission_bench_folder ${CMAKE_BINARY_DIR}/bench/mission)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${mission_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_mission PRIVATE GRUNK_BENCH_FOLDER="${mission_bench_folder}")
endif()
