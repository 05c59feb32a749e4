# Templates 4002 ("Set IP") and 4003 ("Tracker IP"), compiled with windres
# into the shared library beside netrova.rc.
set(_address_rc ${CMAKE_CURRENT_LIST_DIR}/static_ip_set.rc ${CMAKE_CURRENT_LIST_DIR}/enter_ip.rc)
target_sources(netrova_resources PRIVATE ${_address_rc})
set_source_files_properties(${_address_rc} PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/address_dialogs.h"
  COMPILE_OPTIONS "-I${CMAKE_CURRENT_LIST_DIR}")
