# The balance text as a map file carries it: every section, key and value check of the loader.
if(TARGET Game)
    grunk_add_fuzz(balancetext SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/BalanceTextFuzz.cpp LIBS Game Bedrox Base)
endif()
