# The updater: fetches the registries' files over HTTP(S) with libcurl, checks their MD5 digests and
# remembers what each server sent, for ornavo-cli update.
find_package(CURL REQUIRED)
add_library(ornavo_updater STATIC
    ${CMAKE_CURRENT_LIST_DIR}/DatabaseUpdate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DigestFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HttpSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Md5.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SourceFetch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateState.cpp)
target_link_libraries(ornavo_updater PUBLIC ornavo_core CURL::libcurl)
