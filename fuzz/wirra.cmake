# The framing of Wirra's TCP sessions and its logon message.
if(TARGET Wirra)
    grunk_add_fuzz(wirra SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WirraFuzz.cpp LIBS Wirra Base)
endif()
