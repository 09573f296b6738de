# The map generator: a game created with each generated map type against the same game without one.
if(TARGET OrographObjects)
    grunk_add_bench(orograph SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OrographBench.cpp
                    LIBS OrographObjects GFX Game Morvel Imagra Util Bedrox Base)
    add_dependencies(bench_orograph brushes)
    # A game created without an application object reads its balance file from the working folder.
    set(orograph_bench_folder ${CMAKE_BINARY_DIR}/bench/orograph)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${orograph_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_orograph PRIVATE GRUNK_BRUSH_FOLDER="${GRUNK_BRUSH_FOLDER}/"
                               GRUNK_BENCH_FOLDER="${orograph_bench_folder}")
endif()
