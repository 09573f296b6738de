# Peons depositing at real docks in a real game against the same peons walking without docks.
if(TARGET Game)
    grunk_add_bench(storage SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StorageBench.cpp LIBS Game Bedrox Util Base)
    # A game created without an application object reads its balance file from the working folder.
    set(storage_bench_folder ${CMAKE_BINARY_DIR}/bench/storage)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${storage_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_storage PRIVATE GRUNK_BENCH_FOLDER="${storage_bench_folder}")
endif()
