# HTTP and FTP download sessions over replies of a server on loopback.
if(TARGET Bedrox)
    grunk_add_fuzz(download SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DownloadFuzz.cpp LIBS Bedrox Base)
endif()
