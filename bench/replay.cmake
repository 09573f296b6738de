# Replay playback against the recording run of the same game: game ticks per second of wall time.
if(TARGET GrunkMain)
    grunk_add_bench(replay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ReplayBench.cpp LIBS GrunkMain)
    target_compile_definitions(bench_replay PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
    grunk_bench_uses_program_art(bench_replay)
    # The program loads its map generator from its own folder: the plug-in goes beside the benchmark.
    grunk_orograph_beside(bench_replay)
endif()
