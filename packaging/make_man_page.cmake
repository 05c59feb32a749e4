# Build-time step of man_page.cmake:
#   cmake -DNETROVA=path -DVERSION=x.y.z.w -DHELP2MAN=path -DGZIP=path -DOUTPUT=.../netrova.1
#         [-DSTAMP=path] [-DSOURCE_DATE_EPOCH=seconds] -P make_man_page.cmake
# Writes OUTPUT and OUTPUT.gz (and touches STAMP) when `netrova --version`
# exits 0 and prints VERSION; otherwise removes them all and says why. The
# page is dated SOURCE_DATE_EPOCH when that is given (that of the configure
# step, so that the page does not hang on the build's own environment).
if(SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
endif()
execute_process(COMMAND ${NETROVA} --version
  RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_QUIET TIMEOUT 20)
string(FIND "${printed}" "${VERSION}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  file(REMOVE ${OUTPUT} ${OUTPUT}.gz ${STAMP})
  message(STATUS "netrova.1 skipped: `netrova --version` must exit 0 and print ${VERSION}"
                 " (it exited ${status})")
  return()
endif()

get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
# The site plans and reports, beyond what --help says, come from netrova.h2m.
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
execute_process(COMMAND ${HELP2MAN} --no-info --name "find trackers on the local network and set their address"
                        --include ${here}/netrova.h2m --output ${OUTPUT} ${NETROVA}
  RESULT_VARIABLE status ERROR_VARIABLE complaint TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT} ${OUTPUT}.gz ${STAMP})
  message(FATAL_ERROR "help2man could not make netrova.1: ${complaint}")
endif()
# Debian's way: the page compressed at the highest level, without a time stamp.
execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress netrova.1")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
