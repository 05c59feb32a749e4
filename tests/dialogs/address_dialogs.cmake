# Tests of "Tracker IP" and "Set IP" (included from CMakeLists.txt).
add_library(netrova_address_dialog_support STATIC ${CMAKE_CURRENT_LIST_DIR}/address_dialog_support.cpp)
target_link_libraries(netrova_address_dialog_support PUBLIC kestor_netrova netrova_dialog_driver GTest::gtest)

# "Tracker IP" sends nothing; it runs in a sandbox LAN only for the Wine
# prefix of its own there, whose registry the test prepares.
netrova_network_test_program(enter_ip_test ${CMAKE_CURRENT_LIST_DIR}/enter_ip_test.cpp)
target_link_libraries(enter_ip_test PRIVATE netrova_address_dialog_support advapi32)
netrova_sandbox_test(NAME dialogs.enter_ip WINE TIMEOUT 180
  COMMAND ${_display} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:enter_ip_test>)

# The state of "Set IP" runs, without a window; the LAN only gives the
# program a Wine prefix of its own.
add_executable(set_ip_flow_test ${CMAKE_CURRENT_LIST_DIR}/set_ip_flow_test.cpp ${PROJECT_SOURCE_DIR}/dialogs/set_ip_flow.cpp
  ${PROJECT_SOURCE_DIR}/dialogs/dialog_parts.cpp)
target_include_directories(set_ip_flow_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(set_ip_flow_test PRIVATE netrova_dialog_platform GTest::gtest_main)
netrova_sandbox_test(NAME dialogs.set_ip_flow WINE
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:set_ip_flow_test>)

# "Set IP" in sandbox LANs; one LAN, and so one process with its own tick
# counter, per group of cases (the trackers are listed in the test file).
netrova_network_test_program(static_ip_set_test ${CMAKE_CURRENT_LIST_DIR}/static_ip_set_test.cpp)
target_link_libraries(static_ip_set_test PRIVATE netrova_address_dialog_support)
set(_set_ip_run ${_display} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:static_ip_set_test>)
set(_set_ip_trackers
  TRACKER "--address 192.168.0.168/24 --serial 70001 --status 0x11"
  TRACKER "--address 192.168.0.169/24 --serial 70002 --status 0x22"
  TRACKER "--address 192.168.1.50/24 --serial 15050 --status 0x33")
foreach(_group SetIpRefusals SetIpRun SetIpCarry SetIpCorners SetIpAim SetIpUnsettled SetIpThreads SetIpNoTracker
               SetIpMended)
  string(TOLOWER ${_group} _name)
  if(_group MATCHES "^SetIp(Carry|Corners|Aim|Unsettled|Threads|Mended)$")
    set(_trackers TRACKER "--address 192.168.0.168/24 --serial 70001 --status 0x11"
                  TRACKER "--address 192.168.0.169/24 --serial 70002 --status 0x22")
  elseif(_group STREQUAL "SetIpNoTracker")
    set(_trackers TRACKER "--address 192.168.0.168/24 --serial 70001 --fault silent")
  else()
    set(_trackers ${_set_ip_trackers})
  endif()
  netrova_sandbox_test(NAME dialogs.${_name} WINE TIMEOUT 240 ${_trackers}
    COMMAND ${_set_ip_run} --gtest_filter=${_group}.*:SetIpTemplate.*)
endforeach()

# What "Set IP" shows is what was seen: a tracker that obeys, one that hears
# its commands and obeys none, one that obeys only its second, one that is
# silent, and a host that only ARP finds.
netrova_sandbox_test(NAME dialogs.setiptruth WINE TIMEOUT 240
  TRACKER "--address 192.168.0.168/24 --serial 70001 --status 0x11"
  TRACKER "--address 192.168.0.101/24 --serial 70003 --status 0x44 --ignore-commands 100"
  TRACKER "--address 192.168.0.102/24 --serial 70004 --status 0x55 --ignore-commands 1"
  TRACKER "--address 192.168.0.103/24 --serial 70005 --status 0x66 --fault silent"
  QUIET_AT "@1 192.168.0.7/24"
  COMMAND ${_set_ip_run} --gtest_filter=SetIpTruth.*)
