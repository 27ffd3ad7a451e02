# Install and .deb: the shell, the command-line tool and the simulated unit, stripped, with their manual pages, a desktop
# entry, the chip icon, AppStream metainfo, the copyright and the changelog. CPack turns that into
# a .deb that depends on the Qt runtime it links against and that lintian passes.
include(GNUInstallDirs)

set(MFD_APP_ID org.example.mfd_shell)
set(MFD_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/mfd-shell)
set(MFD_MAN_DIR ${CMAKE_BINARY_DIR}/man)
find_program(MFD_GZIP gzip REQUIRED)

# The changelog's latest entry dates the generated manual page, so the page is the same wherever
# and whenever it is built.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/changelog)
find_program(MFD_DPKG_PARSECHANGELOG dpkg-parsechangelog)
find_program(MFD_HELP2MAN help2man)
set(MFD_RELEASE_EPOCH "")
if(MFD_DPKG_PARSECHANGELOG)
  execute_process(COMMAND ${MFD_DPKG_PARSECHANGELOG} -l ${CMAKE_SOURCE_DIR}/data/changelog -S Timestamp
                  OUTPUT_VARIABLE MFD_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE mfd_changelog_rc)
  if(NOT mfd_changelog_rc EQUAL 0)
    message(FATAL_ERROR "data/changelog cannot be read by dpkg-parsechangelog")
  endif()
endif()

# gzip -n leaves out the name and time, so the compressed file depends on its text alone.
function(mfd_gzip source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${plain}
    COMMAND ${MFD_GZIP} -9nf ${dir}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()

# mfd-sim's and mfd's pages are written by help2man from their --help (and data/<name>.h2m), so a
# page and the options cannot disagree; data/<name>.1 keeps a copy for readers of the repository,
# and a test fails when the two differ. Without help2man the kept copies are installed.
set(MFD_HELP_PAGES mfd-sim mfd)
if(MFD_HELP2MAN AND MFD_RELEASE_EPOCH)
  set(mfd_kept_pages "")
  foreach(program ${MFD_HELP_PAGES})
    configure_file(cmake/help2man-program.sh ${MFD_MAN_DIR}/bin/${program} COPYONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT ${MFD_MAN_DIR}/${program}.1
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${MFD_RELEASE_EPOCH}
              MFD_HELP_PROGRAM=$<TARGET_FILE:${program}>
              ${MFD_HELP2MAN} --include=${CMAKE_SOURCE_DIR}/data/${program}.h2m
              --version-string=${PROJECT_VERSION} --output=${MFD_MAN_DIR}/${program}.1
              ${MFD_MAN_DIR}/bin/${program}
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/data/${program}.h2m ${MFD_MAN_DIR}/bin/${program}
      COMMENT "Writing the ${program} manual page from ${program} --help"
      VERBATIM)
    mfd_gzip(${MFD_MAN_DIR}/${program}.1 ${MFD_MAN_DIR}/gz/${program}.1.gz)
    add_test(NAME package/${program}-manual-page
             COMMAND diff -u ${CMAKE_SOURCE_DIR}/data/${program}.1 ${MFD_MAN_DIR}/${program}.1)
    list(APPEND mfd_kept_pages COMMAND ${CMAKE_COMMAND} -E copy ${MFD_MAN_DIR}/${program}.1
                                       ${CMAKE_SOURCE_DIR}/data/${program}.1)
  endforeach()
  add_custom_target(update-man-pages ${mfd_kept_pages}
    DEPENDS ${MFD_MAN_DIR}/mfd-sim.1 ${MFD_MAN_DIR}/mfd.1
    COMMENT "Keeping the generated pages as data/mfd-sim.1 and data/mfd.1"
    VERBATIM)
else()
  message(STATUS "help2man or dpkg-parsechangelog not found: installing the kept data/mfd-sim.1 and data/mfd.1")
  foreach(program ${MFD_HELP_PAGES})
    mfd_gzip(${CMAKE_SOURCE_DIR}/data/${program}.1 ${MFD_MAN_DIR}/gz/${program}.1.gz)
  endforeach()
endif()
# mfd-shell takes no options of its own: its page is kept by hand.
mfd_gzip(${CMAKE_SOURCE_DIR}/data/mfd-shell.1 ${MFD_MAN_DIR}/gz/mfd-shell.1.gz)
mfd_gzip(${CMAKE_SOURCE_DIR}/data/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(package-data ALL DEPENDS
  ${MFD_MAN_DIR}/gz/mfd-sim.1.gz ${MFD_MAN_DIR}/gz/mfd.1.gz ${MFD_MAN_DIR}/gz/mfd-shell.1.gz
  ${CMAKE_BINARY_DIR}/doc/changelog.gz)

install(TARGETS mfd-shell mfd-sim mfd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${MFD_MAN_DIR}/gz/mfd-shell.1.gz ${MFD_MAN_DIR}/gz/mfd-sim.1.gz ${MFD_MAN_DIR}/gz/mfd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/mfd-shell.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/mfd-shell.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/${MFD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz DESTINATION ${MFD_DOC_DIR})
install(FILES data/mfd.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME mfd)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mfd-shell)
set(CPACK_PACKAGE_CONTACT "mfd-shell maintainers <mfd-shell@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service shell for an aftermarket multi-function display (trip computer)")
# The extended description: CPack puts the summary above it and marks its blank lines. It is read
# here rather than named by CPACK_PACKAGE_DESCRIPTION_FILE, which cpack escapes for XML.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/description)
file(READ ${CMAKE_SOURCE_DIR}/data/description CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The platform plugins are loaded at run time, so no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
