# Installation and the Debian package: the program, its manual page, and the
# copyright file, changelog and NEWS that Debian expects beside them.
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS lyndravel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/lyndravel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_SOURCE_DIR}/NEWS
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page must render without a single warning from groff.
if(LYNDRAVEL_TESTS)
  find_program(LYNDRAVEL_GROFF groff)
  add_test(NAME man_page_renders_without_warnings
           COMMAND ${CMAKE_COMMAND} -DGROFF=${LYNDRAVEL_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/lyndravel.1
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckManPage.cmake)
  set_tests_properties(man_page_renders_without_warnings PROPERTIES LABELS package)
endif()

# The Debian package. The program's version text holds a letter, which the
# project() version cannot, so the package version is set here.
set(LYNDRAVEL_PACKAGE_VERSION "8.0U")
set(LYNDRAVEL_PACKAGE_MAINTAINER "Pirvaneth <pirvaneth@lyndravel.example>"
    CACHE STRING "Maintainer field of the Debian package: a name and an address in angle brackets")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lyndravel)
set(CPACK_PACKAGE_VERSION ${LYNDRAVEL_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Pirvaneth)
set(CPACK_PACKAGE_CONTACT ${LYNDRAVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher messages and files into a block of plain text")
# Debian shows the long description as it stands: lines of at most 80.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Lyndravel is an interactive console program. It enciphers a message typed"
  "at the keyboard, or any file, with a key, and writes the result as a block"
  "of plain text (Danish header and trailer lines around numeric groups) that"
  "can be copied by hand into any text channel. It reads such a block back and"
  "shows the message or writes the deciphered file, and converts enciphered"
  "content to and from a compact data file."
  ""
  "The old cipher, the default, is a repeating-key exclusive or: it keeps a"
  "message from a casual reader only. Sealed enciphering derives the key with"
  "Argon2id and uses authenticated encryption, so that a wrong key or a changed"
  "block is named and nothing is written.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${LYNDRAVEL_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LYNDRAVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants manual pages, the changelog and NEWS compressed, reproducibly;
# the plain install keeps them as they are, so this is done in the package's
# staging tree only.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
set(LYNDRAVEL_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/CompressDocs.cmake.in ${PROJECT_BINARY_DIR}/CompressDocs.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/CompressDocs.cmake)

include(CPack)
