# netrova.1, made at build time by help2man from `netrova --help`, so that it
# cannot drift from the commands' own texts; installed compressed into
# share/man/man1. The page needs `netrova --version`: while the built netrova
# does not print the project's version, the page is skipped with a message,
# at every build until it is made.
find_program(NETROVA_HELP2MAN help2man)
if(NOT NETROVA_HELP2MAN)
  message(STATUS "help2man not found (scripts/setup installs it): no netrova.1")
  return()
endif()
if(NETROVA_SANITIZE)
  return() # the pages come from the plain build
endif()

set(man_page ${CMAKE_CURRENT_BINARY_DIR}/netrova.1)
add_custom_command(OUTPUT ${man_page}.stamp
  COMMAND ${CMAKE_COMMAND} -DNETROVA=$<TARGET_FILE:netrova> -DVERSION=${PROJECT_VERSION}
          -DHELP2MAN=${NETROVA_HELP2MAN} -DGZIP=${NETROVA_GZIP} -DOUTPUT=${man_page}
          -DSTAMP=${man_page}.stamp -DSOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} -P ${CMAKE_CURRENT_SOURCE_DIR}/make_man_page.cmake
  DEPENDS netrova ${CMAKE_CURRENT_SOURCE_DIR}/make_man_page.cmake ${CMAKE_CURRENT_SOURCE_DIR}/netrova.h2m
  COMMENT "Manual page netrova.1 from netrova --help"
  VERBATIM)
add_custom_target(netrova_man_page ALL DEPENDS ${man_page}.stamp)
# Only a page that was made: no empty folder without one.
install(CODE "if(EXISTS \"${man_page}.gz\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE FILES \"${man_page}.gz\")
endif()")
