# Where an install puts Kestrova, and the packages CPack makes of it.
#   Windows: kestrova.exe, quillane.exe, morrowen.exe and README.txt (the
#            user guide as plain text, CR LF) side by side.
#   Linux:   bin/kestrova, the stage programs in libexec/kestrova, the user
#            guide with its pictures, copyright, changelog and manual page
#            under share/.
# Only the product is installed: no test, benchmark or fuzz target.
include(GNUInstallDirs)

set(KESTROVA_MAINTAINER "Kestrova maintainers <maintainers@users.noreply.c-seed-68237231.example>")

if(WIN32)
  set(kestrova_bin_dir .)
  set(kestrova_stage_dir .)
  set(kestrova_stage_from_bin "")
else()
  set(kestrova_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(kestrova_stage_dir ${CMAKE_INSTALL_LIBEXECDIR}/kestrova)
  file(RELATIVE_PATH kestrova_stage_from_bin "${CMAKE_INSTALL_FULL_BINDIR}"
       "${CMAKE_INSTALL_FULL_LIBEXECDIR}/kestrova")
endif()
# The version, and where the program finds its installed stage programs
# relative to its own folder, in one generated header.
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_info.h.in ${CMAKE_BINARY_DIR}/generated/build_info.h @ONLY)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS kestrova RUNTIME DESTINATION ${kestrova_bin_dir})
install(TARGETS quillane morrowen RUNTIME DESTINATION ${kestrova_stage_dir})

# The user guide is what a user reads: the zip's README.txt, the manual
# page's module, file, environment and exit status text, and the guide
# itself with its pictures in share/doc/kestrova.
include(cmake/guide.cmake)
set(kestrova_pkg ${CMAKE_BINARY_DIR}/package)
set(kestrova_guide ${CMAKE_SOURCE_DIR}/docs/user-guide.md)
file(GLOB kestrova_screens ${CMAKE_SOURCE_DIR}/docs/screens/*.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${kestrova_guide} ${CMAKE_SOURCE_DIR}/cmake/guide.cmake ${CMAKE_SOURCE_DIR}/packaging/kestrova.1.in)
if(WIN32)
  # Notepad and every Windows editor read CR LF.
  kestrova_guide_text(${kestrova_guide} readme)
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE ${kestrova_pkg}/README.txt "${readme}")
  install(FILES ${kestrova_pkg}/README.txt DESTINATION .)
else()
  configure_file(packaging/changelog.in ${kestrova_pkg}/changelog @ONLY)
  kestrova_guide_man(${kestrova_guide})
  configure_file(packaging/kestrova.1.in ${kestrova_pkg}/kestrova.1 @ONLY)
  # Compressed as Debian wants them: the most, without a time stamp.
  set(gz_files)
  foreach(name kestrova.1 changelog)
    add_custom_command(OUTPUT ${kestrova_pkg}/${name}.gz
                       COMMAND gzip -9 -n -c ${kestrova_pkg}/${name} > ${kestrova_pkg}/${name}.gz
                       DEPENDS ${kestrova_pkg}/${name} VERBATIM)
    list(APPEND gz_files ${kestrova_pkg}/${name}.gz)
  endforeach()
  add_custom_target(kestrova_docs ALL DEPENDS ${gz_files})
  install(FILES ${kestrova_guide} packaging/copyright ${kestrova_pkg}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${kestrova_screens} DESTINATION ${CMAKE_INSTALL_DOCDIR}/screens)
  install(FILES ${kestrova_pkg}/kestrova.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# ---- Packages --------------------------------------------------------------
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${KESTROVA_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kestrova-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_PACKAGE_FILE_NAME kestrova-${PROJECT_VERSION}-linux-x86_64)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_NAME kestrova)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTROVA_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dpkg-shlibdeps reads the binaries
  # The long description; CPack puts the summary line above it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Kestrova is an interactive text-menu program around one shared in-memory
phi-lattice: a number-theory workbench (range sieve, Miller-Rabin, Mersenne
and zeta-zero tables), lattice seeding and a lattice shell, a generator of
Alpine Linux guest configurations and scripts run through Docker, processor
clock and AVX2/FMA modules, a self-contained crypto stack (SHA-256, HKDF,
AES-256-GCM, X25519, Noise_XX, an Ed25519-shaped signature) and a small
byte codec.")
endif()
include(CPack)
