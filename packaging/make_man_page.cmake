# Build-time step of man_page.cmake:
#   cmake -DWRITER=path -DVERSION=x.y.z.w -DDATE=yyyy-mm-dd -DGZIP=path -DOUTPUT=.../netrova.1
#         -P make_man_page.cmake
# Writes OUTPUT with the writer and OUTPUT.gz beside it, or fails the build.
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${WRITER} ${VERSION} ${DATE} OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status ERROR_VARIABLE complaint TIMEOUT 60)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT} ${OUTPUT}.gz)
  message(FATAL_ERROR "netrova.1 could not be written: ${complaint}")
endif()
# Debian's way: the page compressed at the highest level, without a time stamp.
execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.gz)
  message(FATAL_ERROR "gzip could not compress netrova.1")
endif()
