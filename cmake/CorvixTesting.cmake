include(GoogleTest)

# corvix_add_gtest(<target> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# Builds one GoogleTest executable and registers its tests with CTest under
# the folder's label. Tests are listed when ctest runs, not at build time.
function(corvix_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "corvix_add_gtest(${target}): LABEL is required")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} testsupport_common GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${ARG_LABEL}:"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "CORVIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};CORVIX_BINARY_DIR=${PROJECT_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()
