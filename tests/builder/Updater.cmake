# The updater's tests: digests, the state file, fetching from a server on 127.0.0.1 that the tests
# start themselves, and whole updates.
add_executable(updater_tests
    ${CMAKE_CURRENT_LIST_DIR}/DatabaseUpdateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DigestFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Md5Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SourceFetchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UpdateStateTest.cpp)
target_link_libraries(updater_tests PRIVATE ornavo_updater GTest::gtest GTest::gtest_main)
target_include_directories(updater_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(updater_tests PRIVATE ORNAVO_SHARED_DATA="${CMAKE_SOURCE_DIR}/../shared/data")
gtest_discover_tests(updater_tests DISCOVERY_TIMEOUT 60)
