# The string-table loader over translators' files.
if(TARGET Base)
    grunk_add_fuzz(stringtable SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StringTableFuzz.cpp LIBS Base)
endif()
