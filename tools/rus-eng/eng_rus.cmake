# English->Russian: the transfer stage and the list of the Russian generator's inherent tags.
add_library(tolmaro_en_ru_transfer STATIC ${CMAKE_CURRENT_LIST_DIR}/en_ru_transfer.cc)

add_executable(tolmaro-transfer-en-ru ${CMAKE_CURRENT_LIST_DIR}/transfer_en_ru_main.cc)
target_link_libraries(tolmaro-transfer-en-ru PRIVATE tolmaro_en_ru_transfer)
