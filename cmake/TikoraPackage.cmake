# What the Debian package holds beyond the programs' own install rules (the
# executables, the settings template, the help pages): the desktop entry, the
# icon, the AppStream metadata, the simulator's demo scenario and the examples
# of a scheduled poll; and how `cpack -G DEB` builds it.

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

set(CPACK_PACKAGE_NAME tikora)
set(CPACK_PACKAGE_VENDOR "Tikora developers")
set(CPACK_PACKAGE_CONTACT "Tikora developers")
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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tikora developers")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Qt libraries the programs link come from dpkg-shlibdeps; the plugins
# they load are named here: SQLite holds the settings, PostgreSQL is optional.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
