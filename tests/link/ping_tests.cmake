# The reachability probe in sandbox LANs, registered with netrova_sandbox_test
# of tests/sandbox.cmake. Each test builds its
# own LAN (gateway at .1), in which tests/link/ping_lan.sh adds
# the noisy responder at .5/.6 and runs the probe with the privileges of
# its mode:
#   raw       as root: the raw ICMP socket
#   datagram  without CAP_NET_RAW, ping_group_range holding root's group:
#             the ICMP datagram socket (Linux)
#   none      without CAP_NET_RAW and with the datagram socket forbidden:
#             no way to send, so false although the gateway answers (Linux)
#   service   --no-raw: the echo service (Windows; under Wine the raw socket
#             would open as root, so only the option reaches the service)
#   command   `netrova probe` itself: outputs, exit codes, usage errors
set(_ping_dir ${CMAKE_CURRENT_LIST_DIR})

add_executable(ping_network_test ${_ping_dir}/ping_network_test.cpp)
target_link_libraries(ping_network_test PRIVATE netrova_probe netrova_test_sandbox GTest::gtest)


if(CMAKE_CROSSCOMPILING)
  set(_ping_run ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(_ping_modes raw service command)
else()
  set(_ping_run)
  set(_ping_modes raw datagram none command)
endif()

foreach(mode IN LISTS _ping_modes)
  if(mode STREQUAL "command")
    set(_ping_program $<TARGET_FILE:netrova> probe)
  else()
    set(_ping_program $<TARGET_FILE:ping_network_test>)
  endif()
  # ping_lan.sh is no target, so the Wine prefix and the emulator are asked
  # for here.
  if(CMAKE_CROSSCOMPILING)
    netrova_sandbox_test(NAME network.ping_${mode} GATEWAY WINE TIMEOUT 140
      COMMAND ${_ping_dir}/ping_lan.sh ${mode} ${_ping_run} ${_ping_program})
  else()
    netrova_sandbox_test(NAME network.ping_${mode} GATEWAY TIMEOUT 140
      COMMAND ${_ping_dir}/ping_lan.sh ${mode} ${_ping_program})
  endif()
endforeach()
