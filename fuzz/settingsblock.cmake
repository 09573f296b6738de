# Settings-block parsing and its stream form.
grunk_add_fuzz(settingsblock SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsBlockFuzz.cpp LIBS Base)
