# A stage of many pipes loaded and torn down among lingering sight records, against the same
# stage without them.
if(TARGET Game)
    grunk_add_bench(stage SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StageBench.cpp LIBS Game Bedrox Base)
    # A game created without an application object reads its balance file from the working folder.
    set(stage_bench_folder ${CMAKE_BINARY_DIR}/bench/stage)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${stage_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_stage PRIVATE GRUNK_BENCH_FOLDER="${stage_bench_folder}")
endif()
