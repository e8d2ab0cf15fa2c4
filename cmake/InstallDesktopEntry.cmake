# Run while installing: installs the desktop entry with its Exec and TryExec
# lines naming the installed program (ORVANE_INSTALLED_PROGRAM) instead of a
# bare name. The entry is written first into a folder of this installation's
# own, since installs into other prefixes may run at the same time.
file(READ "${ORVANE_DESKTOP_SOURCE}" entry)
set(installed "${entry}")
foreach(key Exec TryExec)
  set(before "${installed}")
  string(REPLACE "\n${key}=orvane\n" "\n${key}=${ORVANE_INSTALLED_PROGRAM}\n" installed "${installed}")
  if(installed STREQUAL before)
    message(FATAL_ERROR "${ORVANE_DESKTOP_SOURCE} has no line ${key}=orvane to point at ${ORVANE_INSTALLED_PROGRAM}")
  endif()
endforeach()
string(SHA1 installation "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(written "${ORVANE_DESKTOP_STAGING}/${installation}/orvane.desktop")
file(WRITE "${written}" "${installed}")
file(INSTALL DESTINATION "${ORVANE_APPLICATIONS_DIR}" TYPE FILE FILES "${written}")
