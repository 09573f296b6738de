# The real game of four computer players on a 256x256 map and its replay check: ticks per second, tick times, peak
# memory and the share of tick time per subsystem.
if(TARGET GrunkMain AND TARGET AI)
    grunk_add_bench(realgame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RealGameBench.cpp LIBS GrunkMain AI)
    target_compile_definitions(bench_realgame PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
    grunk_bench_uses_program_art(bench_realgame)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${CMAKE_BINARY_DIR}/bench/balance.txt COPYONLY)
    # The program loads its map generator from its own folder.
    grunk_orograph_beside(bench_realgame)
    # A short game shows that the benchmark plays, profiles and checks its replay (release trees only).
    add_test(NAME Bench.RealGame.ShortGame COMMAND bench_realgame)
    set_tests_properties(Bench.RealGame.ShortGame PROPERTIES ENVIRONMENT "GRUNK_REAL_GAME_TICKS=3000" TIMEOUT 300)
endif()
