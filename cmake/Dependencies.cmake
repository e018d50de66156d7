# Every third-party package the build links, found once, as imported targets.
# Folders link these targets and never call find_package or
# pkg_check_modules themselves (scripts/check-habits fails on one that does).
#
#   GTest::gtest GTest::gmock GTest::gtest_main   GoogleTest (tests)
#   benchmark::benchmark benchmark::benchmark_main  Google Benchmark (bench/)
#   ZLIB::ZLIB                                    deflate, inflate, crc32
#   PkgConfig::MINIZIP                            ZIP containers
#   Boost::regex                                  regular expressions
#   PkgConfig::EXPAT                              the SAX/DOM kit's parser
#   LibXml2::LibXml2                              the DOM layer's parser
#   PkgConfig::CURL                               HTTPS transfers
#   OpenSSL::Crypto OpenSSL::SSL                  ciphers
#   ODBC::ODBC                                    the ODBC driver manager (unixODBC)
#   Mcrypt::Mcrypt                                an independent Rijndael (tests)
#   Qt6::Widgets                                  windows and message boxes
#   Qt6::PrintSupport                             printing and print preview
#   Qt6::Test                                     key presses through Qt's shortcut map (tests)
#   Python3::Interpreter                          fake peers and reference checkers (tests)

find_package(PkgConfig REQUIRED)

find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
find_package(Boost REQUIRED COMPONENTS regex)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
find_package(LibXml2 REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(OpenSSL REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
find_package(ODBC REQUIRED)

if(BUILD_TESTING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # Part of qt6-base-dev, like Widgets.
  find_package(Qt6 REQUIRED COMPONENTS Test)
  # libmcrypt has no pkg-config file: its header and library, found directly.
  find_path(MCRYPT_INCLUDE_DIR mcrypt.h REQUIRED)
  find_library(MCRYPT_LIBRARY mcrypt REQUIRED)
  add_library(Mcrypt::Mcrypt INTERFACE IMPORTED)
  target_include_directories(Mcrypt::Mcrypt INTERFACE ${MCRYPT_INCLUDE_DIR})
  target_link_libraries(Mcrypt::Mcrypt INTERFACE ${MCRYPT_LIBRARY})
endif()
