# `make package`: a Debian package (CPack's DEB generator) of the installation under /usr: the
# program, the units, sysusers.d and tmpfiles.d, logrotate, the cron file, env.example and the
# README, the index template, the manual page and bash completion. The maintainer scripts
# (deploy/debian/) make the user and the directories when the package is configured; nothing is
# enabled or started.
# cpack builds nothing itself (the package target and `make package` build first), so that a
# test may package the tree it runs from.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME seatrelay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install script computes the system's directories from the prefix: it must see /usr, with
# the staging directory as DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "seatrelay maintainers <seatrelay@packages.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Tech Data StreamOne subscriptions to Salesforce, Elasticsearch and Teams")
# The extended description, after the summary's line.
set(CPACK_PACKAGE_DESCRIPTION
    "seatrelay is a batch program for a Microsoft licence reseller: each run reads
every end customer and subscription from the Tech Data StreamOne partner API,
creates or updates one Salesforce licence record per Microsoft subscription,
writes every subscription as a document into an Elasticsearch index, and posts
a run summary to a Microsoft Teams channel. It ships systemd units (one
instance, or one per tenant), a cron file and a logrotate file.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the program links, as dpkg-shlibdeps finds their packages (dpkg-dev); without
# it, Debian 12's names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(SEATRELAY_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT SEATRELAY_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libcurl4, libgcc-s1, libpugixml1v5, libssl3, libstdc++6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_SOURCE_DIR}/deploy/debian/postinst;${CMAKE_CURRENT_SOURCE_DIR}/deploy/debian/postrm;${CMAKE_CURRENT_SOURCE_DIR}/deploy/debian/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's copyright and changelog files, which every package carries in its doc directory (a
# version without a Debian revision makes a native package: changelog.gz).
set(SEATRELAY_PACKAGE_DOC ${CMAKE_CURRENT_BINARY_DIR}/package-doc)
string(TIMESTAMP SEATRELAY_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${SEATRELAY_PACKAGE_DOC}/changelog
     "seatrelay (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Built from the seatrelay sources.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${SEATRELAY_PACKAGE_DATE}\n")
execute_process(COMMAND gzip -9 -n -f ${SEATRELAY_PACKAGE_DOC}/changelog)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL DESTINATION \"/usr/${CMAKE_INSTALL_DOCDIR}\" TYPE FILE
         FILES \"${SEATRELAY_PACKAGE_DOC}/changelog.gz\"
               \"${CMAKE_CURRENT_SOURCE_DIR}/deploy/debian/copyright\")
  endif()")
include(CPack)
