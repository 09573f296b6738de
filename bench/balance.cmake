# The whole balance load from the default file and the binary reload of its copy.
if(TARGET Game)
    grunk_add_bench(balance SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BalanceBench.cpp LIBS Game Bedrox Base)
    target_compile_definitions(bench_balance PRIVATE GRUNK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
endif()
