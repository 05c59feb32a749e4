# The section-3 pages of the configuration API, written at build time by
# make_man3.py from the comments of include/netrova_config.h, the one source:
# a page per function or family of a long call, with ".so" pages for the other
# names of a family, and netrova_config(3) listing them all. Installed
# compressed into share/man/man3; the plain pages stay in the build for the
# tests (man3-pages).
if(NETROVA_SANITIZE)
  return() # the pages come from the plain build
endif()

find_program(NETROVA_PYTHON3 python3 REQUIRED)
set(man3_script ${CMAKE_CURRENT_LIST_DIR}/make_man3.py)
set(man3_header ${PROJECT_SOURCE_DIR}/include/netrova_config.h)
set(man3_pages ${CMAKE_CURRENT_BINARY_DIR}/man3-pages) # tests/docs reads them here
set(man3_packed ${CMAKE_CURRENT_BINARY_DIR}/man3)
string(TIMESTAMP man3_date "%Y-%m-%d" UTC)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man3.stamp
  COMMAND ${NETROVA_PYTHON3} ${man3_script} ${man3_header} --pages ${man3_pages}
          --gzip-pages ${man3_packed} --version ${PROJECT_VERSION} --date ${man3_date}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/man3.stamp
  DEPENDS ${man3_script} ${man3_header}
  COMMENT "Section-3 manual pages from netrova_config.h"
  VERBATIM)
add_custom_target(netrova_man3 ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man3.stamp)
install(DIRECTORY ${man3_packed}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 FILES_MATCHING PATTERN "*.3.gz")
