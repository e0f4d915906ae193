# quorvane_library(<target> SOURCES <files>... [PUBLIC <deps>...] [PRIVATE <deps>...])
# One static library per source folder, its sources listed. Its include root is
# the folder itself; a folder with an include/ subfolder keeps the rest of its
# headers private: what links it sees only the headers in include/. A
# dependency is PUBLIC only when one of the library's headers includes that
# dependency's headers; everything else is PRIVATE, so a module sees only the
# headers of what it links itself and a wrong include fails to build. A library without .cpp files is an INTERFACE library.
function(quorvane_library target)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  set(cpps ${A_SOURCES})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(public_root ${CMAKE_CURRENT_SOURCE_DIR})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include)
    set(public_root ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(NOT cpps)
    add_library(${target} INTERFACE ${A_SOURCES})
    target_include_directories(${target} INTERFACE ${public_root})
    target_link_libraries(${target} INTERFACE ${A_PUBLIC})
    return()
  endif()
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${public_root})
  if(NOT public_root STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_link_libraries(${target} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
endfunction()

# quorvane_test(<target> [GUI] SOURCES <files>... [DEPS <targets>...] [INSIDE <targets>...])
# One GoogleTest executable per test folder, registered with CTest; it sees the
# shared test helpers of tests/support, and the private headers of the
# libraries named after INSIDE (the units those tests take apart). GUI marks a
# test that creates Qt widgets: under the sanitizers its leak check skips the
# system font library's known leaks (tests/lsan-fontconfig.supp).
function(quorvane_test target)
  cmake_parse_arguments(A "GUI" "" "SOURCES;DEPS;INSIDE" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/support)
  foreach(lib IN LISTS A_INSIDE)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},SOURCE_DIR>)
  endforeach()
  target_link_libraries(${target} PRIVATE ${A_DEPS} ${A_INSIDE} GTest::gtest GTest::gtest_main GTest::gmock)
  if(QUORVANE_SANITIZE)
    # The sanitizers' settings live in the program, so a test run by hand
    # behaves as under CTest; *SAN_OPTIONS in the environment still override.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
    if(A_GUI)
      target_compile_definitions(${target} PRIVATE
        QUORVANE_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tests/lsan-fontconfig.supp")
    endif()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
