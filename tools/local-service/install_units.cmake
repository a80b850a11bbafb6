# Run by `cmake --install`: writes the systemd user units of the local translation service for
# the prefix of this install step (cmake --install --prefix may differ from the configured one).
# Expects TOLMARO_UNITS_DIR (the templates), TOLMARO_BINDIR, TOLMARO_DATADIR (relative to the
# prefix) and TOLMARO_LOCAL_SERVICE_PORT.
# ExecStart= takes the program as a quoted word: inside the quotes \ and " are escaped with \,
# "%" (a specifier) is doubled and "$" (a variable) is doubled.
set(exec "${CMAKE_INSTALL_PREFIX}/${TOLMARO_BINDIR}/tolmaro-local-service")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "$" "$$" exec "${exec}")
set(TOLMARO_INSTALL_EXEC "\"${exec}\"")

# $XDG_DATA_HOME/systemd/user (~/.local/share/systemd/user) and <prefix>/share/systemd/user are
# both where the user's service manager looks.
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOLMARO_DATADIR}/systemd/user")
foreach(unit tolmaro-local-service.socket tolmaro-local-service.service)
  message(STATUS "Installing: ${target}/${unit}")
  file(READ "${TOLMARO_UNITS_DIR}/${unit}.in" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${target}/${unit}" "${text}")
endforeach()
