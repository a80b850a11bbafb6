# Run by `cmake --install`: writes the desktop entry for the prefix of this install step, which
# may differ from the configured one (cmake --install --prefix). Expects TOLMARO_DESKTOP_IN,
# TOLMARO_BINDIR and TOLMARO_DATADIR (relative to the prefix).
set(bindir "${CMAKE_INSTALL_PREFIX}/${TOLMARO_BINDIR}")

# Exec= takes a quoted argument: inside the quotes ", `, $ and \ are escaped with \, "%" is
# doubled, and then, as in every string value, each \ is written twice.
set(exec "${bindir}/tolmaro")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\"" "\\\"" exec "${exec}")
string(REPLACE "`" "\\`" exec "${exec}")
string(REPLACE "$" "\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
# Path= is a plain string value: only \ is escaped.
string(REPLACE "\\" "\\\\" path "${bindir}")

file(READ "${TOLMARO_DESKTOP_IN}" entry)
string(REPLACE "@TOLMARO_INSTALL_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@TOLMARO_INSTALL_PATH@" "${path}" entry "${entry}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${TOLMARO_DATADIR}/applications")
message(STATUS "Installing: ${target}/tolmaro.desktop")
file(WRITE "${target}/tolmaro.desktop" "${entry}")
