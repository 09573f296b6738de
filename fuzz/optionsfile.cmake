# The options file beside the program: its lines as switches, and the checks of their values.
if(TARGET Game)
    grunk_add_fuzz(optionsfile SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/OptionsFileFuzz.cpp
        ${CMAKE_SOURCE_DIR}/src/Main/Switches.cpp LIBS Game Bedrox Base)
endif()
