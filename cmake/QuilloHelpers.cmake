# Shared build helpers for Quillo's modules, tests and resources.

# quillo_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds the static library quillo_<name> from src/<name>.
function(quillo_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(quillo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quillo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillo_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# The GoogleTest filter that picks the tests of the suites named, with or without a parameter prefix.
macro(quillo_suites_filter variable)
  set(${variable})
  foreach(suite IN ITEMS ${ARGN})
    list(APPEND ${variable} "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN ${variable} ":" ${variable})
endmacro()

# quillo_test(<name> [QT] SOURCES ... LIBS ... [ENVIRONMENT ...] [TIMEOUT s] [RESOURCE_LOCK name]
#             [LOCKED_SUITES suite...] [LONG_SUITES suite...])
# One GoogleTest executable per module, registered with CTest. With QT, the executable runs
# inside a QApplication (tests/support/QtTestMain.cpp) on the offscreen platform, with its
# settings in a temporary file; without it, it uses GoogleTest's own main. Tests that share a
# RESOURCE_LOCK (heavy web-engine pages, say) never run at the same time as each other. With
# LOCKED_SUITES only the tests of the suites named (with or without a parameter prefix) take the
# lock, and the executable's other tests run beside anything: a lock held by tests that need it
# not makes one long queue of the whole executable. The tests of LONG_SUITES carry the label
# "long" (ctest -LE long leaves them out of a quick run; CI runs them all).
function(quillo_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT;LOCKED_SUITES;LONG_SUITES" ${ARGN})
  if(ARG_QT)
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Widgets GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(${name} quillo_resources)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;QUILLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${ARG_ENVIRONMENT}")
  # Each set of suites is discovered apart, with properties of its own; the rest are left over.
  set(left_over)
  set(lock_property)
  if(ARG_RESOURCE_LOCK AND ARG_LOCKED_SUITES)
    quillo_suites_filter(locked ${ARG_LOCKED_SUITES})
    list(APPEND left_over ${locked})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${locked}"
      TEST_LIST ${name}_LOCKED_TESTS
      PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        RESOURCE_LOCK ${ARG_RESOURCE_LOCK}
        ENVIRONMENT "${environment}")
  elseif(ARG_RESOURCE_LOCK)
    set(lock_property RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(ARG_LONG_SUITES)
    quillo_suites_filter(long ${ARG_LONG_SUITES})
    list(APPEND left_over ${long})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${long}"
      TEST_LIST ${name}_LONG_TESTS
      PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS long
        ${lock_property}
        ENVIRONMENT "${environment}")
  endif()
  set(filter_option)
  if(left_over)
    list(JOIN left_over ":" left_over)
    set(filter_option TEST_FILTER "-${left_over}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    ${filter_option}
    PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      ${lock_property}
      ENVIRONMENT "${environment}")
endfunction()

# Copies resources/ beside the built programs (bin/resources), as a bundle would hold them.
function(quillo_copy_resources)
  file(GLOB_RECURSE res_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
  set(outputs)
  foreach(f IN LISTS res_files)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/resources ${f})
    set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/resources/${rel})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
      DEPENDS ${f} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(quillo_resources ALL DEPENDS ${outputs})
endfunction()
