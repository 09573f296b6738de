# Terminal bytes as the console reads them: key records from characters and escape sequences.
if(TARGET Bedrox)
    grunk_add_fuzz(terminalinput SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/TerminalInputFuzz.cpp LIBS Bedrox Base)
endif()
