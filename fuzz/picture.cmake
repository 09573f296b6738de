# Imagra's picture reader over outside files: BMP and JPEG brushes and art.
if(TARGET Imagra)
    grunk_add_fuzz(picture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PictureFuzz.cpp LIBS Imagra Bedrox Base)
endif()
