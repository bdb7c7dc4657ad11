# Run by `cmake --install` (install(SCRIPT)): the files of deploy/ and doc/, with the prefix of
# this installation written into them and put where the system looks for them. The shipped
# files name /usr/local/bin/seatrelay; an installation under another prefix gets units and a
# cron line that start its own program.
#
# Set before this script by install(CODE): SEATRELAY_SOURCE_DIR, SEATRELAY_STAGING_DIR (a
# directory of the build tree), SEATRELAY_BINDIR, SEATRELAY_DATADIR, SEATRELAY_DOCDIR and
# SEATRELAY_MANDIR (relative to the prefix), and the systemd directories that pkg-config names
# for the prefix /usr: SEATRELAY_SYSTEMD_UNIT_DIR, SEATRELAY_SYSUSERS_DIR,
# SEATRELAY_TMPFILES_DIR, SEATRELAY_COMPLETIONS_DIR (each may be empty).
#
# Where the files go, for the prefix P:
# - units: P = /usr: pkg-config's systemdsystemunitdir (/lib/systemd/system on Debian 12);
#   otherwise P/lib/systemd/system (which systemd reads for /usr/local; for another prefix,
#   `systemctl link` them). sysusers.d and tmpfiles.d alike.
# - logrotate: /etc/logrotate.d/seatrelay for P = /usr (logrotate reads no other place);
#   otherwise beside the cron file in P/share/seatrelay, to copy.
# - the cron file: P/share/seatrelay, to copy to /etc/cron.d (installed there it would start
#   runs before the settings are written).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# Files are written here before they are installed: a directory of their own for each
# installation, so that two at once (a package while a staged install runs) never share one.
string(RANDOM LENGTH 12 staging)
set(SEATRELAY_STAGING_DIR "${SEATRELAY_STAGING_DIR}/${staging}")
file(MAKE_DIRECTORY "${SEATRELAY_STAGING_DIR}")
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
set(bindir "${prefix}/${SEATRELAY_BINDIR}")

function(system_dir result packaged fallback)
  if(prefix STREQUAL "/usr" AND packaged)
    set(${result} "${packaged}" PARENT_SCOPE)
  else()
    set(${result} "${prefix}/${fallback}" PARENT_SCOPE)
  endif()
endfunction()
system_dir(unitdir "${SEATRELAY_SYSTEMD_UNIT_DIR}" "lib/systemd/system")
system_dir(sysusersdir "${SEATRELAY_SYSUSERS_DIR}" "lib/sysusers.d")
system_dir(tmpfilesdir "${SEATRELAY_TMPFILES_DIR}" "lib/tmpfiles.d")
system_dir(completionsdir "${SEATRELAY_COMPLETIONS_DIR}" "share/bash-completion/completions")
set(datadir "${prefix}/${SEATRELAY_DATADIR}/seatrelay")
set(docdir "${prefix}/${SEATRELAY_DOCDIR}")
set(mandir "${prefix}/${SEATRELAY_MANDIR}")
if(prefix STREQUAL "/usr")
  set(logrotatedir "/etc/logrotate.d")
  set(logrotatename "seatrelay")
else()
  set(logrotatedir "${datadir}")
  set(logrotatename "seatrelay.logrotate")
endif()

# Installs deploy/`source` (or another file of the source tree) as `destination`/`name`, with
# the program's path of this prefix in place of /usr/local/bin's.
function(install_with_prefix source destination name)
  file(READ "${SEATRELAY_SOURCE_DIR}/${source}" text)
  string(REPLACE "/usr/local/bin/seatrelay" "${bindir}/seatrelay" text "${text}")
  string(REPLACE "PATH=/usr/local/bin:" "PATH=${bindir}:" text "${text}")
  set(staged "${SEATRELAY_STAGING_DIR}/${name}")
  file(WRITE "${staged}" "${text}")
  file(INSTALL DESTINATION "${destination}" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${staged}")
endfunction()

foreach(unit seatrelay.service seatrelay.timer seatrelay@.service seatrelay@.timer
             seatrelay-failed@.service)
  install_with_prefix("deploy/${unit}" "${unitdir}" "${unit}")
endforeach()
install_with_prefix(deploy/seatrelay.sysusers "${sysusersdir}" seatrelay.conf)
install_with_prefix(deploy/seatrelay.tmpfiles "${tmpfilesdir}" seatrelay.conf)
install_with_prefix(deploy/seatrelay.cron "${datadir}" seatrelay.cron)
install_with_prefix(deploy/seatrelay.logrotate "${logrotatedir}" "${logrotatename}")
install_with_prefix(deploy/techdata-subs.index-template.json "${datadir}"
                    techdata-subs.index-template.json)
install_with_prefix(env.example "${docdir}" env.example)
install_with_prefix(README.md "${docdir}" README.md)
install_with_prefix(doc/seatrelay.bash-completion "${completionsdir}" seatrelay)

# The manual page, compressed as man(1) and Debian want it (no name or time in the gzip header,
# so that two builds give the same bytes).
file(READ "${SEATRELAY_SOURCE_DIR}/doc/seatrelay.1" page)
string(REPLACE "/usr/local/bin/seatrelay" "${bindir}/seatrelay" page "${page}")
file(WRITE "${SEATRELAY_STAGING_DIR}/seatrelay.1" "${page}")
file(REMOVE "${SEATRELAY_STAGING_DIR}/seatrelay.1.gz")
execute_process(COMMAND gzip -9 -n "${SEATRELAY_STAGING_DIR}/seatrelay.1" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the manual page")
endif()
file(INSTALL DESTINATION "${mandir}/man1" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${SEATRELAY_STAGING_DIR}/seatrelay.1.gz")
file(REMOVE_RECURSE "${SEATRELAY_STAGING_DIR}")
