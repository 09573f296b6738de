# The zip reader over outside archives: listing and extraction of every entry.
if(TARGET Bedrox)
    grunk_add_fuzz(zip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ZipFuzz.cpp LIBS Bedrox Base)
endif()
