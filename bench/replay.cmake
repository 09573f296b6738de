# Replay playback against the recording run of the same game: game ticks per second of wall time.
if(TARGET GrunkMain)
    grunk_add_bench(replay SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ReplayBench.cpp LIBS GrunkMain)
    target_compile_definitions(bench_replay PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
    grunk_bench_uses_program_art(bench_replay)
    # The program loads its map generator from its own folder: the plug-in goes beside the benchmark.
    add_dependencies(bench_replay Orograph)
    add_custom_command(TARGET bench_replay POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Orograph> $<TARGET_FILE_DIR:bench_replay>
        VERBATIM)
endif()
