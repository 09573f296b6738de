# The stream readers, the compact integer and the counted loads of stacks, blobs and dual buffers.
grunk_add_fuzz(streams SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StreamsFuzz.cpp LIBS Base)
