# netrova.1, written at build time by man_page_writer from netrova's own help
# table (tools/netrova/help_text.cpp), the text `netrova --help` prints, so
# that the two cannot drift; installed compressed into share/man/man1.
if(NETROVA_SANITIZE)
  return() # the pages come from the plain build
endif()

add_executable(man_page_writer man_page_writer.cpp ${PROJECT_SOURCE_DIR}/tools/netrova/help_text.cpp)
target_include_directories(man_page_writer PRIVATE ${PROJECT_SOURCE_DIR})

# The page's date: SOURCE_DATE_EPOCH's when that is set, so that a build of
# one commit gives the same page.
string(TIMESTAMP man_date "%Y-%m-%d" UTC)
set(man_page ${CMAKE_CURRENT_BINARY_DIR}/netrova.1)
add_custom_command(OUTPUT ${man_page}.gz
  COMMAND ${CMAKE_COMMAND} -DWRITER=$<TARGET_FILE:man_page_writer> -DVERSION=${PROJECT_VERSION}
          -DDATE=${man_date} -DGZIP=${NETROVA_GZIP} -DOUTPUT=${man_page}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_man_page.cmake
  DEPENDS man_page_writer ${CMAKE_CURRENT_SOURCE_DIR}/make_man_page.cmake
  COMMENT "Manual page netrova.1 from netrova's help table"
  VERBATIM)
add_custom_target(netrova_man_page ALL DEPENDS ${man_page}.gz)
install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The bash completion, from the same table; installed where bash-completion
# finds it when the command is first completed.
add_executable(completion_writer completion_writer.cpp ${PROJECT_SOURCE_DIR}/tools/netrova/help_text.cpp)
target_include_directories(completion_writer PRIVATE ${PROJECT_SOURCE_DIR})
set(completion ${CMAKE_CURRENT_BINARY_DIR}/completion/netrova)
add_custom_command(OUTPUT ${completion}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/completion
  COMMAND completion_writer > ${completion}
  DEPENDS completion_writer
  COMMENT "bash completion of netrova from its help table")
add_custom_target(netrova_completion ALL DEPENDS ${completion})
install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
