# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` installs; debian/ packages the same.

# The sample station files: hri-dta's output, kept in packaging/samples/ so
# that a cross build installs them without running what it built; a test
# checks that hri-dta still makes them byte for byte.
set(HRI_SAMPLES_DIR ${PROJECT_SOURCE_DIR}/packaging/samples)
if(HRI_BUILD_TESTS)
  add_test(NAME sample_station_files
           COMMAND ${CMAKE_COMMAND} -DHRI_DTA=$<TARGET_FILE:hri-dta> -DOUT=${CMAKE_BINARY_DIR}/samples
                   -P ${HRI_SAMPLES_DIR}/make.cmake)
  set_tests_properties(sample_station_files PROPERTIES LABELS e2e)
endif()

# Every manual page in man/ (packaging/manifest names the ones that must be).
file(GLOB HRI_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${HRI_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures, where its links find them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.png")
install(FILES ${HRI_SAMPLES_DIR}/ASEMTIED.DTA ${HRI_SAMPLES_DIR}/ROTAOPAR.DTA
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-hri-parport.rules
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Where udev and systemd read what the system's packages install (on Debian
# 12 /lib/udev/rules.d and /lib/systemd/system).  Empty, the default: the
# udev rule is only an example and the service is not installed, as fits an
# install below /usr/local.
set(HRI_UDEV_RULES_DIR "" CACHE PATH "Install the udev rule for the parallel ports here")
set(HRI_SYSTEMD_UNIT_DIR "" CACHE PATH "Install the hri-rotctld systemd unit here")
if(HRI_UDEV_RULES_DIR)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/udev/60-hri-parport.rules
    DESTINATION ${HRI_UDEV_RULES_DIR})
endif()
set(HRI_SYSTEMD_DIR ${PROJECT_SOURCE_DIR}/packaging/systemd)
if(HRI_SYSTEMD_UNIT_DIR)
  install(FILES ${HRI_SYSTEMD_DIR}/hri-rotctld.service DESTINATION ${HRI_SYSTEMD_UNIT_DIR})
  install(FILES ${HRI_SYSTEMD_DIR}/hri-rotctld.default
    DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME hri-rotctld)
endif()
