# A two-player game over loopback TCP against the same game through in-process outboxes.
if(TARGET grunk)
    grunk_add_bench(loopback SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LoopbackBench.cpp LIBS)
    target_compile_definitions(bench_loopback PRIVATE GRUNK_PROGRAM="$<TARGET_FILE:grunk>")
    add_dependencies(bench_loopback grunk)
endif()
