# The fountain finder over a whole map with fountains against the same walk without them.
if(TARGET Game)
    grunk_add_bench(service SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ServiceBench.cpp LIBS Game Bedrox Util Base)
    # A game created without an application object reads its balance file from the working folder.
    set(service_bench_folder ${CMAKE_BINARY_DIR}/bench/service)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${service_bench_folder}/balance.txt COPYONLY)
    target_compile_definitions(bench_service PRIVATE GRUNK_BENCH_FOLDER="${service_bench_folder}")
endif()
