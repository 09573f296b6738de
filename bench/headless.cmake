# The headless command-line game through the local server and client: game ticks per second.
if(TARGET GrunkMain)
    grunk_add_bench(headless SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/HeadlessBench.cpp LIBS GrunkMain)
    target_compile_definitions(bench_headless PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
    grunk_bench_uses_program_art(bench_headless)
    # The program finds its balance file beside itself.
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${CMAKE_BINARY_DIR}/bench/balance.txt COPYONLY)
    # The program loads its map generator from its own folder: the plug-in goes beside the benchmark.
    grunk_orograph_beside(bench_headless)
endif()
