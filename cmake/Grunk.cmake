# Shared build helpers: test binaries, benchmarks and fuzz targets.

function(grunk_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(NOT IS_ABSOLUTE ${dir})
            set(dir ${CMAKE_SOURCE_DIR}/${dir})
        endif()
        if(EXISTS ${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# grunk_add_tests(<Library> SOURCES ... LIBS ...): one GoogleTest binary per library,
# its tests named "<Library>.<Suite>.<Test>" and labelled <Library>.
function(grunk_add_tests library)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    set(target test_${library})
    add_executable(${target} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/BaseModuleEnvironment.cpp)
    target_link_libraries(${target} PRIVATE ${T_LIBS} grunk_headers GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
        GRUNK_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
        GRUNK_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        GRUNK_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target}
        TEST_PREFIX "${library}."
        PROPERTIES LABELS ${library}
        DISCOVERY_TIMEOUT 120)
    # The whole binary once in one process, as the program plays one game after another: state a
    # test leaves behind fails a later one here, which the one-test-per-process entries never show.
    # Its high cost makes ctest start it first, so it does not lengthen the end of the run; its
    # timeout covers the longest binaries on a loaded machine.
    add_test(NAME ${library}.WholeBinaryInOneProcess COMMAND ${target})
    set_tests_properties(${library}.WholeBinaryInOneProcess PROPERTIES
        LABELS "${library};Whole" COST 1000 TIMEOUT 1800)
endfunction()

# grunk_test_game_data(<target>): the test binary runs in a folder of its own that holds the
# shipped balance file, which a game created without an application object reads from there.
function(grunk_test_game_data target)
    if(NOT TARGET ${target})
        return()
    endif()
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/work)
    configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${folder}/balance.txt COPYONLY)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/GameDataFolder.cpp)
    target_compile_definitions(${target} PRIVATE GRUNK_GAME_TEST_FOLDER="${folder}")
endfunction()

# grunk_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark binary bench_<name>.
function(grunk_add_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(bench_${name} ${B_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${B_LIBS} grunk_headers benchmark::benchmark)
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# grunk_add_fuzz(<name> [GAME_DATA] SOURCES ... LIBS ...): with GRUNK_FUZZ a libFuzzer binary
# fuzz_<name>; otherwise a plain driver that replays fuzz/corpus/<name>/ as the test "Fuzz.<name>".
# GAME_DATA: the target creates games, so GRUNK_FUZZ_DATA_FOLDER names a folder holding the
# shipped balance file, which the target moves into (FuzzSupport::EnterGameDataFolder).
function(grunk_add_fuzz name)
    cmake_parse_arguments(F "GAME_DATA" "" "SOURCES;LIBS" ${ARGN})
    if(GRUNK_FUZZ)
        set(target fuzz_${name})
        add_executable(${target} ${F_SOURCES})
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
        target_link_libraries(${target} PRIVATE ${F_LIBS} grunk_headers)
    else()
        set(target fuzzreplay_${name})
        add_executable(${target} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/ReplayCorpus.cpp)
        target_link_libraries(${target} PRIVATE ${F_LIBS} Base grunk_headers)
        add_test(NAME Fuzz.${name}
            COMMAND ${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
        set_tests_properties(Fuzz.${name} PROPERTIES LABELS Fuzz)
    endif()
    if(F_GAME_DATA)
        set(folder ${CMAKE_BINARY_DIR}/fuzz/data-${name})
        configure_file(${CMAKE_SOURCE_DIR}/data/balance.txt ${folder}/balance.txt COPYONLY)
        target_compile_definitions(${target} PRIVATE GRUNK_FUZZ_DATA_FOLDER="${folder}")
    endif()
endfunction()

# grunk_bind_locally(<target>): the shared library binds its references to its own functions and
# data at link time instead of through the loader's symbol look-ups at every start: each library
# runs its own copies of the inline template code, so templates trace on the channel the library
# compiled them with (BASE_TRACE_CHANNEL), never on another library's; its own vtables, type data
# and globals need no look-up (about 1,800 of the start's 5,500). The statics cmake/SharedData.list
# names stay one for the whole program. The programs make no copies of a library's data (see
# CMakeLists.txt), so a library's globals have one home.
function(grunk_bind_locally target)
    target_link_options(${target} PRIVATE "-Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/cmake/SharedData.list")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/SharedData.list)
endfunction()

# grunk_shared_library(<name> DIRS ... LIBS ...): a shared library of every .cpp in the folders
# given (relative to the source root); it stays out of the build while it has no sources yet.
function(grunk_shared_library name)
    cmake_parse_arguments(L "" "" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS L_DIRS)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    list(SORT sources)
    if(sources)
        add_library(${name} SHARED ${sources})
        target_link_libraries(${name} PUBLIC grunk_headers ${L_LIBS})
        grunk_bind_locally(${name})
        # These libraries load with the program (only the map generator is opened later), so their
        # thread-local variables lie in the static block: a read is an offset from the thread
        # pointer instead of a call to __tls_get_addr.
        target_compile_options(${name} PRIVATE -ftls-model=initial-exec)
    endif()
endfunction()

# grunk_test_folder(<Library> [RECURSE] LIBS ...): the test binary of every .cpp in the calling
# folder (RECURSE: and in its subfolders, which reach the calling folder's support headers).
function(grunk_test_folder library)
    cmake_parse_arguments(T "RECURSE" "" "LIBS" ${ARGN})
    if(T_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    list(SORT sources)
    set(available TRUE)
    foreach(lib IN LISTS T_LIBS)
        if(NOT TARGET ${lib})
            set(available FALSE)
        endif()
    endforeach()
    if(sources AND available)
        grunk_add_tests(${library} SOURCES ${sources} LIBS ${T_LIBS})
        target_include_directories(test_${library} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
endfunction()

# grunk_orograph_beside(<target>): the program loads its map generator from its own folder, so a
# target that runs the program's start gets a copy of the plug-in in the folder it is built into
# (the calling folder's binary folder), copied again whenever the plug-in is rebuilt.
function(grunk_orograph_beside target)
    if(NOT TARGET ${target})
        return()
    endif()
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/Orograph.so)
    file(RELATIVE_PATH folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" folder_id)
    set(copy_target orograph_copy_${folder_id})
    if(NOT TARGET ${copy_target})
        add_custom_command(OUTPUT ${copy}
            COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Orograph> ${copy}
            DEPENDS Orograph VERBATIM)
        add_custom_target(${copy_target} DEPENDS ${copy})
    endif()
    add_dependencies(${target} ${copy_target})
endfunction()
