# Build rules shared by every subsystem.
#
# An engine library links Qt Core, Network, SerialPort and Sql only, plus the
# engines below it: QtWidgets headers are not on its include path, so a widget
# include in an engine does not compile. Windows live in a second library per
# subsystem that adds Widgets and PrintSupport.

set(TIKORA_WARNINGS -Wall -Wextra -Wpedantic)

function(tikora_engine name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network Qt6::SerialPort Qt6::Sql ${ARG_LINKS})
  set_property(TARGET ${name} PROPERTY TIKORA_ENGINE ON)
endfunction()

function(tikora_windows name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport ${ARG_LINKS})
endfunction()

# tikora_test(name SOURCES a.cpp b.cpp LINKS lib...): one QtTest executable, one
# CTest test, run on the offscreen platform.
function(tikora_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINKS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LINKS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TIKORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
