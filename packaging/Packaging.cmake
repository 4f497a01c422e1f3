# Installation and the Debian package. `cmake --install` lays the files out
# as the package installs them, below the prefix, which is "/" unless given
# (DESTDIR or --prefix stage the tree elsewhere; its links still name the
# installed paths):
#   /opt/vesta-agent/        the three programs, the language files, the help
#                            pages, the two libraries, and vesta-agent.INI and
#                            agentk9.conf, links to the settings and the mail
#                            gateway's configuration in
#   /etc/opt/vesta-agent/    (conffiles)
#   /usr/bin/                links to the three programs
#   /lib/systemd/system/     VestaAgent.service
#   /usr/share/              man pages, desktop entry and icon, examples,
#                            copyright, changelog, lintian overrides
# The service's user and its working folder /var/opt/vesta-agent are made by
# the package's postinst (packaging/debian/).
if(NOT TARGET vesta-agent)
  return()
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX / CACHE PATH "Root below which the installed layout is laid out" FORCE)
endif()
set(VESTA_PACKAGE_MAINTAINER "Vesta Agent maintainers <vesta-agent@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(program_dir opt/vesta-agent)
set(config_dir /etc/opt/vesta-agent)
set(doc_dir usr/share/doc/vesta-agent)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# vesta_install_link(link target): a symbolic link below the prefix naming
# the installed path target.
function(vesta_install_link link target)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    get_filename_component(folder \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${folder}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(CREATE_LINK \"${target}\" \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
endfunction()

# The programs and what they read beside themselves.
install(TARGETS ${VESTA_PROGRAM_TARGETS} RUNTIME DESTINATION ${program_dir})
file(GLOB language_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lang/VAgent.*)
install(FILES ${language_files} DESTINATION ${program_dir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/help DESTINATION ${program_dir})
function(vesta_install_libraries)
  vesta_present_targets(libraries ${VESTA_LIBRARY_TARGETS})
  if(libraries)
    install(TARGETS ${libraries} LIBRARY DESTINATION ${program_dir})
  endif()
endfunction()
cmake_language(DEFER CALL vesta_install_libraries)
foreach(program ${VESTA_PROGRAM_TARGETS})
  vesta_install_link(usr/bin/${program} /${program_dir}/${program})
endforeach()

# The settings: every key commented out with its default, CR LF lines as the
# agent writes them. The agent looks beside its executable; the link there
# keeps the administrator's copy under /etc.
configure_file(${CMAKE_CURRENT_LIST_DIR}/vesta-agent.INI ${packaging_out}/vesta-agent.INI
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${packaging_out}/vesta-agent.INI DESTINATION etc/opt/vesta-agent)
vesta_install_link(${program_dir}/vesta-agent.INI ${config_dir}/vesta-agent.INI)
# The mail gateway's configuration for the local mail system: the agent
# takes agentk9.conf beside itself when its settings name none.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/agentk9.conf DESTINATION etc/opt/vesta-agent)
vesta_install_link(${program_dir}/agentk9.conf ${config_dir}/agentk9.conf)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/VestaAgent.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/99-vesta-exchange.rules
              ${PROJECT_SOURCE_DIR}/tools/vesta-exchange/example.scenario
        DESTINATION ${doc_dir}/examples)

set(VESTA_DESKTOP_EXEC /${program_dir}/vesta-agent)
set(VESTA_DESKTOP_ICON vesta-agent)
configure_file(${PROJECT_SOURCE_DIR}/resources/vesta-agent.desktop.in ${packaging_out}/vesta-agent.desktop @ONLY)
install(FILES ${packaging_out}/vesta-agent.desktop DESTINATION usr/share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/images/vesta-agent.png
        DESTINATION usr/share/icons/hicolor/64x64/apps)

# Man pages, compressed as Debian installs them.
string(TIMESTAMP VESTA_MAN_DATE "%B %Y" UTC)
set(compressed_pages)
foreach(page vesta-agent.8 vesta-exchange.1 vesta-client.1)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page} ${packaging_out}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${packaging_out}/man/${page}.gz
    COMMAND gzip -9 -n -k -f ${packaging_out}/man/${page}
    DEPENDS ${packaging_out}/man/${page}
    COMMENT "Compressing man page ${page}" VERBATIM)
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${packaging_out}/man/${page}.gz DESTINATION usr/share/man/man${section})
  list(APPEND compressed_pages ${packaging_out}/man/${page}.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${compressed_pages})

# What Debian's policy asks of every package: the copyright (machine
# readable) and the changelog, compressed, and the reasons for the lintian
# tags it keeps. The package is native (its version has no Debian
# revision: upstream and package are one), so the Debian changelog is
# changelog.gz, not changelog.Debian.gz.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${doc_dir})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${packaging_out}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
  COMMAND gzip -9 -n -k -f ${packaging_out}/changelog
  DEPENDS ${packaging_out}/changelog
  COMMENT "Compressing the Debian changelog" VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${packaging_out}/changelog.gz)
install(FILES ${packaging_out}/changelog.gz DESTINATION ${doc_dir})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides
        DESTINATION usr/share/lintian/overrides RENAME vesta-agent)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesta-agent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VESTA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "link between a Vesta telephone exchange and TCP/IP clients")
set(CPACK_PACKAGE_DESCRIPTION [[
Vesta Agent keeps one serial line to a private telephone exchange, polls
it, downloads its billing records into a text file and serves TCP/IP
clients with the exchange's answers. It runs as the systemd service
VestaAgent.service (not enabled on installation) or in a window with a
tray icon, and shows everything in an event log.
.
The package also holds the simulated exchange vesta-exchange and the
command-line client vesta-client.]])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs without their debugging sections, as Debian ships them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VESTA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The scan finds the libraries the programs link, Qt's among them (the HTTP
# service's libqt6httpserver6 and the libqt6websockets6 it needs too); Qt's
# platform plugins (xcb, offscreen, minimal) come with libqt6gui6, so they
# need no word here, and the pictures are PNG, so Qt's SVG module neither.
# What the scan cannot see: postinst's adduser, and the sendmail the mail
# alarms go through: the distribution's chosen mail system, or any other
# one already installed (the virtual package alone lets apt pick any that
# provides it, sendmail with its many packages among them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-mta | mail-transport-agent")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
