# Installation and the Debian package.

# Sample station files, made by the build's own hri-dta.
set(HRI_SAMPLES_DIR ${CMAKE_BINARY_DIR}/samples)
add_custom_command(
  OUTPUT ${HRI_SAMPLES_DIR}/ASEMTIED.DTA ${HRI_SAMPLES_DIR}/ROTAOPAR.DTA
  COMMAND ${CMAKE_COMMAND} -E make_directory ${HRI_SAMPLES_DIR}
  COMMAND $<TARGET_FILE:hri-dta> setup --lpt 1 --force -o ${HRI_SAMPLES_DIR}/ASEMTIED.DTA
  COMMAND $<TARGET_FILE:hri-dta> constants --base 20 --top 200 --per-degree 0.5
          --ccw-stop 180 --cw-stop 180 --guard 4 --force -o ${HRI_SAMPLES_DIR}/ROTAOPAR.DTA
  DEPENDS hri-dta
  COMMENT "Sample station files"
  VERBATIM)
add_custom_target(hri_samples ALL
  DEPENDS ${HRI_SAMPLES_DIR}/ASEMTIED.DTA ${HRI_SAMPLES_DIR}/ROTAOPAR.DTA)

install(FILES
  ${PROJECT_SOURCE_DIR}/man/rotako.1
  ${PROJECT_SOURCE_DIR}/man/korval.1
  ${PROJECT_SOURCE_DIR}/man/latsko.1
  ${PROJECT_SOURCE_DIR}/man/hri-dta.1
  ${PROJECT_SOURCE_DIR}/man/hri-trace.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(EXISTS ${PROJECT_SOURCE_DIR}/man/hri-rotctld.1)
  install(FILES ${PROJECT_SOURCE_DIR}/man/hri-rotctld.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links find them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screenshots DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png")
install(FILES ${HRI_SAMPLES_DIR}/ASEMTIED.DTA ${HRI_SAMPLES_DIR}/ROTAOPAR.DTA
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/udev/60-hri-parport.rules)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-hri-parport.rules
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hri)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ham Rotor Interface developers <hri@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Ham Rotor Interface programs: antenna rotor exerciser and port testers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "ROTAKO steps an antenna rotor through directions through the Ham Rotor\n Interface on a PC parallel port; KORVAL tests its card-select line and\n LATSKO the port's data path. With a built-in simulated interface.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies from the linked shared libraries (ncursesw, libc, libstdc++).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
