# Build rules shared by every subsystem.
#
# An engine library links Qt Core, Network, SerialPort and Sql only, plus the
# engines below it: QtWidgets headers are not on its include path, so a widget
# include in an engine does not compile. Windows live in a second library per
# subsystem that adds Widgets and PrintSupport.
#
# Every library names its layer (a line of cmake/Layers.txt);
# tikora_check_layers() then refuses a link to a library above it.

set(TIKORA_WARNINGS -Wall -Wextra -Wpedantic)
set(TIKORA_LAYERS_FILE ${CMAKE_CURRENT_LIST_DIR}/Layers.txt)

# Reads cmake/Layers.txt into TIKORA_LAYER_<folder> (what engines may use)
# and TIKORA_LAYER_WINDOWS_<folder> (what windows may use besides).
function(tikora_read_layers)
  file(STRINGS ${TIKORA_LAYERS_FILE} lines)
  set(names)
  foreach(line IN LISTS lines)
    # "=" lines configure the include check only (tests/layers).
    if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*=" OR NOT line MATCHES ":")
      continue()
    endif()
    string(REGEX MATCH "^([^:]+):(.*)$" _ "${line}")
    string(STRIP "${CMAKE_MATCH_1}" folder)
    set(rest "${CMAKE_MATCH_2}")
    set(extra "")
    if(rest MATCHES "\\|")
      string(REGEX MATCH "^([^|]*)\\|(.*)$" _ "${rest}")
      set(rest "${CMAKE_MATCH_1}")
      set(extra "${CMAKE_MATCH_2}")
    endif()
    separate_arguments(rest)
    separate_arguments(extra)
    set(TIKORA_LAYER_${folder} "${rest}" PARENT_SCOPE)
    set(TIKORA_LAYER_WINDOWS_${folder} "${extra}" PARENT_SCOPE)
    list(APPEND names ${folder})
  endforeach()
  set(TIKORA_LAYER_NAMES "${names}" PARENT_SCOPE)
endfunction()

function(tikora_register_layer name layer kind)
  tikora_read_layers()
  if(NOT layer IN_LIST TIKORA_LAYER_NAMES)
    message(FATAL_ERROR "${name}: layer \"${layer}\" is not a line of ${TIKORA_LAYERS_FILE}")
  endif()
  set_target_properties(${name} PROPERTIES TIKORA_LAYER ${layer} TIKORA_KIND ${kind})
  set_property(GLOBAL APPEND PROPERTY TIKORA_LAYERED_TARGETS ${name})
endfunction()

# tikora_engine(name LAYER folder SOURCES ... LINKS ...)
function(tikora_engine name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Network Qt6::SerialPort Qt6::Sql ${ARG_LINKS})
  set_property(TARGET ${name} PROPERTY TIKORA_ENGINE ON)
  tikora_register_layer(${name} ${ARG_LAYER} engine)
endfunction()

# tikora_windows(name LAYER folder SOURCES ... LINKS ...)
function(tikora_windows name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport ${ARG_LINKS})
  tikora_register_layer(${name} ${ARG_LAYER} windows)
endfunction()

# A program of the front ends (the command line, the windowed program): its
# sources are checked like a layer's, its links are not.
function(tikora_front_end name layer kind)
  tikora_register_layer(${name} ${layer} ${kind})
endfunction()

# Fails the configuration when a library links a library of a layer its own
# line does not name, and writes the sources of every layer with their kind
# to layers/sources.txt for the include check.
function(tikora_check_layers)
  tikora_read_layers()
  get_property(targets GLOBAL PROPERTY TIKORA_LAYERED_TARGETS)
  set(manifest "")
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} TIKORA_LAYER)
    get_target_property(kind ${target} TIKORA_KIND)
    get_target_property(type ${target} TYPE)
    set(allowed ${layer} ${TIKORA_LAYER_${layer}})
    if(kind STREQUAL "windows")
      list(APPEND allowed ${TIKORA_LAYER_WINDOWS_${layer}})
    endif()
    if(NOT type STREQUAL "EXECUTABLE")
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        if(NOT TARGET ${link})
          continue()
        endif()
        get_target_property(linkLayer ${link} TIKORA_LAYER)
        if(NOT linkLayer)
          continue()
        endif()
        get_target_property(linkKind ${link} TIKORA_KIND)
        if(NOT linkLayer IN_LIST allowed)
          message(FATAL_ERROR "Layers: ${target} (${layer}) links ${link} (${linkLayer}), a layer above it "
                              "or beside it; see ${TIKORA_LAYERS_FILE}")
        endif()
        if(kind STREQUAL "engine" AND linkKind STREQUAL "windows")
          message(FATAL_ERROR "Layers: engine ${target} (${layer}) links windows ${link}")
        endif()
      endforeach()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|h)$" AND NOT source MATCHES "autogen")
        if(NOT IS_ABSOLUTE ${source})
          set(source ${dir}/${source})
        endif()
        string(APPEND manifest "${kind} ${layer} ${source}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers/sources.txt "${manifest}")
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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TIKORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TIKORA_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  tikora_test_cost(${name})
endfunction()

# Sets the COST of a test that TIKORA_TEST_COSTS (tests/CMakeLists.txt) names.
function(tikora_test_cost name)
  foreach(entry IN LISTS TIKORA_TEST_COSTS)
    if(entry MATCHES "^${name}=([0-9]+)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()
