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

# Precompiled headers (GCC). Most of a translation unit's time goes to the Qt
# headers, compiled again in every file: each kind of target instead loads
# them from one precompiled header, built once per build by a host target
# (tikora_pch_<kind>) and reused by every target of that kind:
#   engine        Core, Network, SerialPort and Sql headers: engine libraries,
#                 the command line, the simulator, benchmarks, fuzz replays
#   windows       the engine headers and the widgets: window libraries and the
#                 windowed programs
#   test_engine   the engine headers and QTest (built as for a test that links
#                 QtNetwork and not QtWidgets): tests and test fixtures
#   test_windows  the window headers and QTest (built for QtWidgets)
# No engine header set holds a QtWidgets, QtGui or QtPrintSupport header: its
# host has no such include path, so one added there does not compile.
#
# GCC takes a precompiled header only where every macro it was built with is
# defined the same, and no macro its headers test is defined besides: a host
# links Qt6::Core alone (QT_CORE_LIB, QT_NO_DEBUG) plus the modules whose
# QT_*_LIB macros QTest tests (Network; Gui and Widgets), and reaches the
# other modules' headers by include path only. A header set that no longer
# fits its users fails the build (-Werror=invalid-pch) instead of quietly
# compiling every header again.
#
# ccache caches a compile that uses a precompiled header only with sloppiness
# pch_defines,time_macros,include_file_mtime,include_file_ctime (the header is
# new in every fresh build): a ccache launcher is given it here, however the
# build was configured.
option(TIKORA_PCH "Precompile the common Qt headers (GCC only)" ON)

set(TIKORA_PCH_ENGINE
  <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
  <QList> <QMutex> <QObject> <QPointer> <QProcess> <QRegularExpression> <QSaveFile> <QScopeGuard> <QSet>
  <QSqlDatabase> <QSqlError> <QSqlQuery> <QSqlRecord> <QString> <QStringList> <QTextStream> <QTime>
  <QTimer> <QUrl> <QVariant>
  <algorithm> <functional> <map> <memory> <optional> <vector>)
set(TIKORA_PCH_WINDOWS
  <QAction> <QApplication> <QCheckBox> <QCloseEvent> <QComboBox> <QDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMdiSubWindow> <QMenu> <QMenuBar> <QMessageBox>
  <QPlainTextEdit> <QPushButton> <QRadioButton> <QScreen> <QTabWidget> <QVBoxLayout> <QWidget>)
set(TIKORA_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir>)

# Creates the four host targets; called once, before the first target.
function(tikora_precompiled_headers)
  if(NOT TIKORA_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CMAKE_CXX_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER} PARENT_SCOPE)
  endif()
  set(engineModules Network SerialPort Sql)
  set(windowModules ${engineModules} Gui Widgets PrintSupport)
  tikora_pch_host(engine "${engineModules}" "" ${TIKORA_PCH_ENGINE})
  tikora_pch_host(windows "${windowModules}" "" ${TIKORA_PCH_ENGINE} ${TIKORA_PCH_WINDOWS})
  tikora_pch_host(test_engine "${engineModules};Test" "Network" ${TIKORA_PCH_ENGINE} ${TIKORA_PCH_TEST})
  tikora_pch_host(test_windows "${windowModules};Test" "Network;Gui;Widgets"
    ${TIKORA_PCH_ENGINE} ${TIKORA_PCH_WINDOWS} ${TIKORA_PCH_TEST})
endfunction()

# tikora_pch_host(kind includeModules linkModules headers...)
function(tikora_pch_host kind includeModules linkModules)
  set(host tikora_pch_${kind})
  add_library(${host} OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PchHost.cpp)
  set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  # -Wpedantic takes away GCC's own __cpp_runtime_arrays: the warnings too
  # are the users'.
  target_compile_options(${host} PRIVATE ${TIKORA_WARNINGS})
  target_link_libraries(${host} PRIVATE Qt6::Core)
  foreach(module IN LISTS linkModules)
    target_link_libraries(${host} PRIVATE Qt6::${module})
  endforeach()
  foreach(module IN LISTS includeModules)
    target_include_directories(${host} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${host} PRIVATE ${ARGN})
endfunction()

# The Qt modules a target reaches through its links, into out.
function(tikora_qt_modules_reached out)
  set(queue ${ARGN})
  set(seen)
  set(modules)
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::")
      list(APPEND modules ${item})
    elseif(TARGET ${item})
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# tikora_precompile(target): gives a target the precompiled header of its
# kind, told by the Qt modules its links reach; called after its links.
function(tikora_precompile target)
  if(NOT TARGET tikora_pch_engine)
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  tikora_qt_modules_reached(modules ${links})
  if("Qt6::Widgets" IN_LIST modules)
    set(kind windows)
  else()
    set(kind engine)
  endif()
  if("Qt6::Test" IN_LIST modules AND "Qt6::Network" IN_LIST modules)
    set(kind test_${kind})
    # QTest builds QFINDTESTDATA from these two paths of each test's folder;
    # no test looks up test data that way, and one header serves every folder.
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
  endif()
  target_precompile_headers(${target} REUSE_FROM tikora_pch_${kind})
  target_compile_options(${target} PRIVATE ${TIKORA_WARNINGS} -Werror=invalid-pch -fpch-preprocess)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # An executable's moc output goes into its own .cpp: its moc collection
    # file is empty and would only load the header.
    get_target_property(dir ${target} BINARY_DIR)
    set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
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
  tikora_precompile(${name})
endfunction()

# tikora_windows(name LAYER folder SOURCES ... LINKS ...)
function(tikora_windows name)
  cmake_parse_arguments(ARG "" "LAYER" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TIKORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport ${ARG_LINKS})
  tikora_register_layer(${name} ${ARG_LAYER} windows)
  tikora_precompile(${name})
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
  tikora_precompile(${name})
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
