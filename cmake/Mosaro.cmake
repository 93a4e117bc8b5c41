# Build helpers shared by every folder.
#
# Include direction is enforced by the build: a library's headers are reached
# as "<folder>/<file>.h" only through a per-library include root that holds a
# link to that one folder. A folder that includes a header of a library it does
# not link fails to compile.

# mosaro_module(NAME FILE SOURCES src... [INCLUDES folder...] [LINKS lib...])
# A module the program opens when it is first needed: FILE.so in the
# program's module folder (<build>/lib/mosaro, as installed), its symbols
# hidden but for those it marks as its entry.
function(mosaro_module NAME FILE)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LINKS" ${ARGN})
  add_library(${NAME} MODULE ${ARG_SOURCES})
  target_include_directories(${NAME} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${NAME} PRIVATE ${ARG_LINKS})
  set_target_properties(${NAME} PROPERTIES PREFIX "" OUTPUT_NAME "${FILE}" CXX_VISIBILITY_PRESET hidden
                                           LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${MOSARO_PLUGIN_DIR})
  install(TARGETS ${NAME} LIBRARY DESTINATION ${MOSARO_PLUGIN_DIR})
endfunction()

# mosaro_library(NAME [LINKS lib...] [SOURCES extra...] [EXCLUDE file...])
# Builds the *.cpp of the current folder (but the EXCLUDE ones, such as a
# program's main.cpp) into a static library NAME (or an interface library when
# there are none) and exposes the folder as "<path from the top>/" to whoever
# links NAME.
function(mosaro_library NAME)
  cmake_parse_arguments(ARG "" "" "LINKS;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  list(APPEND srcs ${ARG_SOURCES})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${NAME})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${rel})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${rel} SYMBOLIC)
  endif()
  if(srcs)
    add_library(${NAME} STATIC ${srcs})
    target_include_directories(${NAME} PUBLIC ${root})
    target_link_libraries(${NAME} PUBLIC ${ARG_LINKS})
  else()
    add_library(${NAME} INTERFACE)
    target_include_directories(${NAME} INTERFACE ${root})
    target_link_libraries(${NAME} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# mosaro_tests(NAME lib...)
# One test executable from the *.cpp of the current folder (a tests/ folder),
# linked with the given libraries, the shared test support and GoogleTest.
# Each test runs with the offscreen Qt platform and a private config folder.
function(mosaro_tests NAME)
  if(NOT MOSARO_TESTS)
    return()
  endif()
  # TSAN_SOURCES: the only files of the program built under ThreadSanitizer.
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "TSAN_SOURCES")
  if(MOSARO_TSAN AND NOT NAME IN_LIST MOSARO_TSAN_PROGRAMS)
    return()
  endif()
  if(MOSARO_TSAN AND arg_TSAN_SOURCES)
    list(TRANSFORM arg_TSAN_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${NAME} ${srcs})
  target_link_libraries(${NAME} PRIVATE ${arg_UNPARSED_ARGUMENTS} mosaro_test_support GTest::gmock GTest::gtest)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    target_link_libraries(${NAME} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${NAME} PRIVATE
    MOSARO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    MOSARO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${NAME}
    DISCOVERY_TIMEOUT 120
    # One variable per property: the discovery script splits list values.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "MOSARO_CONFIG_DIR=set:${CMAKE_CURRENT_BINARY_DIR}/config")
endfunction()

# mosaro_fuzz_target(NAME lib...): fuzz/NAME.cpp built as fuzz_NAME.
function(mosaro_fuzz_target NAME)
  add_executable(fuzz_${NAME} ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}.cpp)
  target_link_libraries(fuzz_${NAME} PRIVATE ${ARGN})
  target_link_options(fuzz_${NAME} PRIVATE -fsanitize=fuzzer)
endfunction()

# mosaro_bench(NAME lib...): bench/NAME.cpp built as bench_NAME.
function(mosaro_bench NAME)
  add_executable(bench_${NAME} ${CMAKE_CURRENT_SOURCE_DIR}/${NAME}.cpp)
  target_link_libraries(bench_${NAME} PRIVATE mosaro_bench_support ${ARGN})
endfunction()
