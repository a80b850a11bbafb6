# Run by `cmake --install`: writes the desktop entry of each program for the prefix of this
# install step, which may differ from the configured one (cmake --install --prefix). Expects
# TOLMARO_DESKTOP_PROGRAMS (a list of program names; resources/<name>.desktop.in is each one's
# entry), TOLMARO_RESOURCES_DIR, TOLMARO_BINDIR and TOLMARO_DATADIR (relative to the prefix).
set(bindir "${CMAKE_INSTALL_PREFIX}/${TOLMARO_BINDIR}")
# Path= is a plain string value: only \ is escaped.
string(REPLACE "\\" "\\\\" path "${bindir}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOLMARO_DATADIR}/applications")

foreach(program ${TOLMARO_DESKTOP_PROGRAMS})
  # Exec= takes a quoted argument: inside the quotes ", `, $ and \ are escaped with \, "%" is
  # doubled, and then, as in every string value, each \ is written twice.
  set(exec "${bindir}/${program}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")

  file(READ "${TOLMARO_RESOURCES_DIR}/${program}.desktop.in" entry)
  string(REPLACE "@TOLMARO_INSTALL_EXEC@" "${exec}" entry "${entry}")
  string(REPLACE "@TOLMARO_INSTALL_PATH@" "${path}" entry "${entry}")
  message(STATUS "Installing: ${target}/${program}.desktop")
  file(WRITE "${target}/${program}.desktop" "${entry}")
endforeach()
