# The XML reader over outside documents: the node scanner and a walk of the pull reader.
if(TARGET Bedrox)
    grunk_add_fuzz(xml SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/XmlFuzz.cpp LIBS Bedrox Base)
endif()
