# Walls rising and falling in a real game: the time per wall with the region maps carved again
# before the next path query, against the same walls without that reset.
if(TARGET Game)
    grunk_add_bench(wall SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WallBench.cpp LIBS Game Bedrox Util Base)
    # A game created without an application object reads its balance file from the working folder.
    set(wall_bench_folder ${CMAKE_BINARY_DIR}/bench/wall)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${wall_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_wall PRIVATE GRUNK_BENCH_FOLDER="${wall_bench_folder}")
endif()
