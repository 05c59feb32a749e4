# Tests of "Set DHCP" (included from CMakeLists.txt).

# The arithmetic of the runs, without a window; the LAN only gives the
# program a Wine prefix of its own.
add_executable(dhcp_flow_test ${CMAKE_CURRENT_LIST_DIR}/dhcp_flow_test.cpp ${PROJECT_SOURCE_DIR}/dialogs/dhcp_flow.cpp)
target_include_directories(dhcp_flow_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dhcp_flow_test PRIVATE GTest::gtest_main)
netrova_sandbox_test(NAME dialogs.dhcp_flow WINE
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dhcp_flow_test>)

# The dialog in sandbox LANs; one LAN, and so one process with its own
# progress counter, per group (the LANs are described in the test file).
netrova_network_test_program(dhcp_dialog_test ${CMAKE_CURRENT_LIST_DIR}/dhcp_dialog_test.cpp)
target_link_libraries(dhcp_dialog_test PRIVATE kestor_netrova netrova_dialog_driver netrova_address_dialog_support)
set(_dhcp_run ${_display} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:dhcp_dialog_test>)
netrova_sandbox_test(NAME dialogs.dhcp_no_tracker WINE TIMEOUT 120
  TRACKER "--address 192.168.0.168/24 --serial 70001 --fault silent"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpNoTracker.*)
netrova_sandbox_test(NAME dialogs.dhcp_wire WINE TIMEOUT 240
  TRACKER "--address 192.168.0.168/24 --serial 70001 --fallback 192.168.0.250/24"
  TRACKER "--address 192.168.0.169/24 --serial 70002"
  TRACKER "--address 192.168.1.50/24 --serial 15050"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpWire.*)
netrova_sandbox_test(NAME dialogs.dhcp_lease WINE DHCP TIMEOUT 180
  TRACKER "--address 192.168.0.168/24 --serial 70001 --fallback 192.168.0.250/24"
  TRACKER "--address 192.168.0.169/24 --serial 70002"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpLease.*)
netrova_sandbox_test(NAME dialogs.dhcp_two_networks WINE TIMEOUT 240
  HOST "@2 10.1.0.20/24" GATEWAY_AT "@2 10.1.0.1/24"
  TRACKER "--address 192.168.0.168/24 --serial 1001"
  TRACKER "@2 --address 10.1.0.168/24 --serial 2001"
  TRACKER "@2 --address 10.1.0.169/24 --serial 2002"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpTwoNetworks.*)
netrova_sandbox_test(NAME dialogs.dhcp_faults WINE TIMEOUT 180
  TRACKER "--address 192.168.0.168/24 --serial 70001"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpFaults.*)
netrova_sandbox_test(NAME dialogs.dhcp_vanished WINE DHCP TIMEOUT 180
  TRACKER "--address 192.168.0.168/24 --serial 70001"
  TRACKER "--address 192.168.0.169/24 --serial 70002"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpVanished.*)
netrova_sandbox_test(NAME dialogs.dhcp_threads WINE TIMEOUT 180
  TRACKER "--address 192.168.0.169/24 --serial 70002"
  COMMAND ${_dhcp_run} --gtest_filter=DhcpThreads.*)
