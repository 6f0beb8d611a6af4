# Shared helpers for the folders' CMakeLists.

# px_library(name folder [LIBS ...]): a static library of every source in the folder.
function(px_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  else()
    # A folder whose work has not started yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# px_bundle_executable(target KIND): put an executable into the bundle folder of its kind.
function(px_bundle_executable target kind)
  if(kind STREQUAL "APP")
    set(dir ${PX_MACOS_DIR})
  elseif(kind STREQUAL "WORKER")
    set(dir ${PX_WORKER_DIR})
  elseif(kind STREQUAL "TOOL")
    set(dir ${PX_TOOL_DIR})
  else()
    message(FATAL_ERROR "unknown bundle kind ${kind}")
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  add_dependencies(px_bundle ${target})
endfunction()

# px_add_test(name SOURCES ... LIBS ... LABELS ... [RESOURCE_LOCK x] [TIMEOUT s] [MAY_NOT_RUN])
# MAY_NOT_RUN: a test with cases that need what not every machine has (root, /dev/fuse, an X server),
# whose main() exits with TestEnvironment::exitStatus (tests/common/TestEnvironment.h).
function(px_add_test name)
  cmake_parse_arguments(ARG "MAY_NOT_RUN" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test px_testenv ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(${name} px_bundle)
  # The test makes its own surroundings (tests/common/TestEnvironment.h): none are set here.
  add_test(NAME ${name} COMMAND ${name})
  # A limit only ends a hung test: at least ten times the test's time on a quiet machine and never under
  # two minutes, so a loaded machine never reaches it (and above the volume fixtures' tool waits).
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_MAY_NOT_RUN)
    # Its exit when a case could not run here: ctest counts the test skipped, not passed.
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()

# px_add_language_runs(name [ALSO_ON_X_SERVER]): runs the test once more in each shipped language (each
# strings file), as <name>_<language> with PURVANEX_LANGUAGE set; the test's own run is the English one.
# ALSO_ON_X_SERVER, where Xvfb is installed, adds each of these runs and the English one once more on an
# X server of the test's own (<name>_<language>_xvfb, English as "en"), with PX_TEST_X_SERVER set:
# the test's main() starts the server (tests/common/XServer.h).
function(px_add_language_runs name)
  cmake_parse_arguments(ARG "ALSO_ON_X_SERVER" "" "" ${ARGN})
  get_test_property(${name} LABELS labels)
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} SKIP_RETURN_CODE skipCode)
  file(GLOB strings CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/strings/*.json)
  set(languages en)
  foreach(f ${strings})
    get_filename_component(lang ${f} NAME_WE)
    list(APPEND languages ${lang})
  endforeach()
  find_program(PX_XVFB Xvfb)
  foreach(lang ${languages})
    # A run in a language other than the test's own English keeps the language it is given.
    set(env "")
    if(NOT lang STREQUAL "en")
      set(env "PURVANEX_LANGUAGE=${lang};PX_TEST_KEEP=PURVANEX_LANGUAGE")
      add_test(NAME ${name}_${lang} COMMAND ${name})
      set_tests_properties(${name}_${lang} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} ENVIRONMENT "${env}")
      if(skipCode)
        set_tests_properties(${name}_${lang} PROPERTIES SKIP_RETURN_CODE ${skipCode})
      endif()
    endif()
    if(ARG_ALSO_ON_X_SERVER AND PX_XVFB)
      add_test(NAME ${name}_${lang}_xvfb COMMAND ${name})
      set_tests_properties(${name}_${lang}_xvfb PROPERTIES LABELS "${labels}" TIMEOUT ${timeout}
                           ENVIRONMENT "PX_TEST_X_SERVER=1;${env}")
      if(skipCode)
        set_tests_properties(${name}_${lang}_xvfb PROPERTIES SKIP_RETURN_CODE ${skipCode})
      endif()
    endif()
  endforeach()
endfunction()

# px_add_subdirectories(): every direct subfolder that has a CMakeLists.txt.
function(px_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
