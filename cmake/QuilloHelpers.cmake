# Shared build helpers for Quillo's modules, tests and resources.

# quillo_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Builds the static library quillo_<name> from src/<name>.
function(quillo_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(quillo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quillo_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quillo_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# quillo_test(<name> [QT] SOURCES ... LIBS ... [ENVIRONMENT ...] [TIMEOUT s] [RESOURCE_LOCK name]
#             [LOCKED_SUITES suite...])
# One GoogleTest executable per module, registered with CTest. With QT, the executable runs
# inside a QApplication (tests/support/QtTestMain.cpp) on the offscreen platform, with its
# settings in a temporary file; without it, it uses GoogleTest's own main. Tests that share a
# RESOURCE_LOCK (heavy web-engine pages, say) never run at the same time as each other. With
# LOCKED_SUITES only the tests of the suites named (with or without a parameter prefix) take the
# lock, and the executable's other tests run beside anything: a lock held by tests that need it
# not makes one long queue of the whole executable.
function(quillo_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT;RESOURCE_LOCK" "SOURCES;LIBS;ENVIRONMENT;LOCKED_SUITES" ${ARGN})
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
  if(ARG_RESOURCE_LOCK AND ARG_LOCKED_SUITES)
    set(locked)
    foreach(suite IN LISTS ARG_LOCKED_SUITES)
      list(APPEND locked "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN locked ":" locked)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "${locked}"
      TEST_LIST ${name}_LOCKED_TESTS
      PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        RESOURCE_LOCK ${ARG_RESOURCE_LOCK}
        ENVIRONMENT "${environment}")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_FILTER "-${locked}"
      PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${environment}")
    return()
  endif()
  set(lock_property)
  if(ARG_RESOURCE_LOCK)
    set(lock_property RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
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
