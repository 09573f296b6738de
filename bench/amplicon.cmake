# The Amplicon's firing-position search among 500 piles against one circle search of the piles.
if(TARGET Game)
    grunk_add_bench(amplicon SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AmpliconBench.cpp LIBS Game Bedrox Util Base)
    # A game created without an application object reads its balance file from the working folder.
    set(amplicon_bench_folder ${CMAKE_BINARY_DIR}/bench/amplicon)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${amplicon_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_amplicon PRIVATE GRUNK_BENCH_FOLDER="${amplicon_bench_folder}")
endif()
