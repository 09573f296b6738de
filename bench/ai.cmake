# Games of four and eight computer players against the same games with idle players: game ticks
# per second, the computer players' share of tick time and their cost.
if(TARGET GrunkMain AND TARGET AI)
    grunk_add_bench(ai SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AiBench.cpp LIBS GrunkMain AI)
    target_compile_definitions(bench_ai PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
    grunk_bench_uses_program_art(bench_ai)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${CMAKE_BINARY_DIR}/bench/balance.txt COPYONLY)
    # The program loads its map generator from its own folder.
    grunk_orograph_beside(bench_ai)
endif()
