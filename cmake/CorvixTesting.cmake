include(GoogleTest)

# corvix_add_gtest(<target> LABEL <label> SOURCES <files...> [LIBS <libs...>]
#                  [TIMEOUT <seconds>] [ENVIRONMENT <NAME=value...>])
# Builds one GoogleTest executable and registers its tests with CTest under
# the folder's label. Tests are listed when ctest runs, not at build time.
# TIMEOUT bounds each test (default 1500 s, far above any test's run on two
# loaded cores; a test that hangs still ends). Listing a sanitized test
# program on a busy machine can take far longer than GoogleTest's default of
# 5 s, so the listing gets five minutes. ENVIRONMENT adds variables to (or
# overrides them for) every test of it.
function(corvix_add_gtest target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;FIXTURES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1500)
  endif()
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "corvix_add_gtest(${target}): LABEL is required")
  endif()
  # The test environment is a list, and gtest_discover_tests takes its
  # PROPERTIES through several list expansions, at configure and at test
  # time, before set_tests_properties sees them. Without escaping only the
  # first variable is set; with CMake 3.25's module a separator needs seven
  # backslashes to arrive as a separator (the hostile-definition tests check
  # that their variable arrives).
  set(environment
    "CORVIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "CORVIX_BINARY_DIR=${PROJECT_BINARY_DIR}"
    "QT_QPA_PLATFORM=offscreen"
    ${ARG_ENVIRONMENT})
  string(REPEAT "\\" 7 escape)
  string(REPLACE ";" "${escape};" environment "${environment}")
  set(fixtures)
  if(ARG_FIXTURES)
    set(fixtures FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} testsupport_common GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    TEST_PREFIX "${ARG_LABEL}:"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${ARG_LABEL}
               TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "${environment}"
               ${fixtures})
endfunction()

# The PostgreSQL cluster of the database tests (testsupport/pgsql): tests
# that need it require the fixture `postgres` and get this environment,
# which names the ODBC configuration the fixture writes (and leaves the ODBC
# libraries' own leaks out of the leak reports).
set(CORVIX_POSTGRES_STATE ${PROJECT_BINARY_DIR}/postgres)
set(CORVIX_POSTGRES_ENVIRONMENT
  "CORVIX_POSTGRES_STATE=${CORVIX_POSTGRES_STATE}"
  "ODBCSYSINI=${CORVIX_POSTGRES_STATE}/odbc"
  "ODBCINI=${CORVIX_POSTGRES_STATE}/odbc/odbc.ini"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/testsupport/pgsql/odbc_leaks.supp")
