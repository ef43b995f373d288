# What the Debian package holds beyond the programs' own install rules (the
# executables, the settings template, the help pages): the desktop entry, the
# icon, the AppStream metadata, the simulator's demo scenario, the examples
# of a scheduled poll, the manual pages, the bash completion of tikora-cli, the
# copyright and the changelog; and how `cpack -G DEB` builds it.

# The project's contact: the package's maintainer, the copyright's and the
# changelog's.
set(TIKORA_MAINTAINER "Tikora developers <tikora@varkel.example>")

set(TIKORA_APP_ID com.varkel.Tikora)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${TIKORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/${TIKORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tikora.png
  DESTINATION share/icons/hicolor/32x32/apps RENAME ${TIKORA_APP_ID}.png)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tikora-128.png
  DESTINATION share/icons/hicolor/128x128/apps RENAME ${TIKORA_APP_ID}.png)
install(FILES ${PROJECT_SOURCE_DIR}/tools/readersim/scenarios/demo.json DESTINATION share/tikora/scenarios)
# Examples of the night poll: a systemd service and timer, and a cron line.
install(FILES ${PROJECT_SOURCE_DIR}/resources/systemd/tikora-poll.service
  ${PROJECT_SOURCE_DIR}/resources/systemd/tikora-poll.timer ${PROJECT_SOURCE_DIR}/resources/systemd/tikora-poll.cron
  DESTINATION share/doc/tikora/examples)

# A manual page per program, made from its own --help and --version by
# help2man, so the pages say what the programs say. The programs are run by
# their bare names (their usage lines name them as called) with a home folder
# of "~" (the per-user folder the window program's help names reads as on any
# machine). A sanitizer build's leak report at exit would fail the page.
find_program(TIKORA_HELP2MAN help2man REQUIRED)
set(TIKORA_MAN_DIR ${CMAKE_BINARY_DIR}/share/man/man1)
set(TIKORA_MAN_PAGES)
foreach(program_and_name IN ITEMS
    "tikora|configure card-reader terminals and collect their punches"
    "tikora-cli|run Tikora's reader, poll and import work from the command line"
    "tikora-readersim|play card readers on pseudo-terminals and TCP ports")
  string(REPLACE "|" ";" program_and_name "${program_and_name}")
  list(GET program_and_name 0 program)
  list(GET program_and_name 1 name)
  set(page ${TIKORA_MAN_DIR}/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TIKORA_MAN_DIR}
    COMMAND ${CMAKE_COMMAND} -E env --unset=XDG_DATA_HOME "HOME=~" QT_QPA_PLATFORM=offscreen
      ASAN_OPTIONS=detect_leaks=0 "PATH=$<TARGET_FILE_DIR:${program}>:$ENV{PATH}"
      ${TIKORA_HELP2MAN} --no-info --section=1 "--name=${name}" --output=${page} ${program}
    COMMAND gzip -9nf ${page}
    DEPENDS ${program}
    COMMENT "Writing the manual page of ${program}"
    VERBATIM)
  list(APPEND TIKORA_MAN_PAGES ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${TIKORA_MAN_PAGES})
install(FILES ${TIKORA_MAN_PAGES} DESTINATION share/man/man1)

# Debian's documents: the copyright in the machine-readable format, and the
# changelog, compressed without a name or time stamp.
set(TIKORA_DOC_DIR ${CMAKE_BINARY_DIR}/share/doc/tikora)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${TIKORA_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${TIKORA_DOC_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${TIKORA_DOC_DIR}/changelog.gz
  COMMAND gzip -9nkf ${TIKORA_DOC_DIR}/changelog
  DEPENDS ${TIKORA_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${TIKORA_DOC_DIR}/changelog.gz)
install(FILES ${TIKORA_DOC_DIR}/copyright ${TIKORA_DOC_DIR}/changelog.gz DESTINATION share/doc/tikora)

# Where bash-completion looks for a command's completion when it is first used.
install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/tikora-cli
  DESTINATION share/bash-completion/completions)

set(CPACK_PACKAGE_NAME tikora)
set(CPACK_PACKAGE_VENDOR "Tikora developers")
set(CPACK_PACKAGE_CONTACT "${TIKORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configure card-reader terminals and collect their punches")
set(CPACK_PACKAGE_DESCRIPTION "Tikora reaches card-reader terminals (time clocks and door readers)
on RS232 and RS485 lines and over TCP, polls the punches they store into
daily poll files, imports them into a time-and-attendance database, and
keeps the readers' access lists and schedules up to date. The package holds
the program (tikora), its command-line front end (tikora-cli) and the reader
simulator (tikora-readersim).")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TIKORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Qt libraries the programs link come from dpkg-shlibdeps; the plugins
# they load are named here: SQLite holds the settings, PostgreSQL is optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
