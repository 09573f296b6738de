# The registry store's key files as another program or a hand may leave them.
if(TARGET Bedrox)
    grunk_add_fuzz(registry SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RegistryFuzz.cpp LIBS Bedrox Base)
endif()
