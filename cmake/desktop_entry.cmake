# Run by "cmake --install": writes a program's desktop entry with the programs'
# folder of this installation, so that the menu entry starts the programs that
# this install lays, also when --prefix differs from the configured prefix.
# Set by the install rule: ZEVA_DESKTOP_IN (the template), ZEVA_DESKTOP_OUT (a
# file in the build folder), ZEVA_DESKTOP_PROGRAM, ZEVA_INSTALL_BINDIR and
# ZEVA_INSTALL_DATADIR (as GNUInstallDirs gives them).

if(IS_ABSOLUTE "${ZEVA_INSTALL_BINDIR}")
  set(program "${ZEVA_INSTALL_BINDIR}/${ZEVA_DESKTOP_PROGRAM}")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${ZEVA_INSTALL_BINDIR}/${ZEVA_DESKTOP_PROGRAM}")
endif()
if(program MATCHES "[\n\r]")
  message(FATAL_ERROR "The install folder \"${program}\" holds a line break; a desktop entry cannot name it")
endif()

# The program as the first argument of Exec=, quoted as the desktop entry
# specification asks when it holds a reserved character: in "...", with
# \" \` \$ \\ inside; then every backslash doubled, the escape of a string
# value, and a percent sign written %%.
set(reserved " \t\"'\\><~|&;$*?#()`")
set(quote FALSE)
string(LENGTH "${reserved}" count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(SUBSTRING "${reserved}" ${i} 1 c)
  string(FIND "${program}" "${c}" at)
  if(NOT at EQUAL -1)
    set(quote TRUE)
  endif()
endforeach()
set(exec "${program}")
if(quote)
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
string(REPLACE "%" "%%" exec "${exec}")

set(ZEVA_EXEC "${exec}")
configure_file("${ZEVA_DESKTOP_IN}" "${ZEVA_DESKTOP_OUT}" @ONLY)
if(IS_ABSOLUTE "${ZEVA_INSTALL_DATADIR}")
  set(applications "${ZEVA_INSTALL_DATADIR}/applications")
else()
  set(applications "${CMAKE_INSTALL_PREFIX}/${ZEVA_INSTALL_DATADIR}/applications")
endif()
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${ZEVA_DESKTOP_OUT}")
