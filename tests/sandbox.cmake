# Network tests: each runs inside a sandbox LAN of its own, built by
# scripts/sandbox-lan, so that nothing they send leaves the LAN. Every LAN has
# its own name prefix, so the tests run in parallel.
#
#   netrova_sandbox_test(NAME name
#                        [HOST addr/prefix]... [TRACKER "tracker-sim args"]...
#                        [GATEWAY] [GATEWAY_AT "[@N] addr/prefix"]...
#                        [QUIET_AT "[@N] addr/prefix"]...
#                        [DHCP] [WINE] [SLOW] [TIMEOUT seconds] [LOSS percent]
#                        COMMAND target-or-program [args...])
#
# A COMMAND that names a target runs its file; in the cross build it runs
# under ${CMAKE_CROSSCOMPILING_EMULATOR} with its own Wine prefix and
# wineserver in the LAN's host namespace (WINE is implied there).
set(NETROVA_SANDBOX_LAN ${PROJECT_SOURCE_DIR}/scripts/sandbox-lan CACHE INTERNAL "the sandbox LAN harness")

# tracker-sim is a native Linux program: in the cross build it comes from a
# native build of its own.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(native_sim_dir ${CMAKE_BINARY_DIR}/tracker-sim-native)
  ExternalProject_Add(tracker_sim_native
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/tracker-sim
    BINARY_DIR ${native_sim_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DCMAKE_TOOLCHAIN_FILE=
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${native_sim_dir}/tracker-sim)
  set(NETROVA_TRACKER_SIM_BINARY ${native_sim_dir}/tracker-sim CACHE INTERNAL "native tracker-sim")
else()
  set(NETROVA_TRACKER_SIM_BINARY $<TARGET_FILE:tracker-sim> CACHE INTERNAL "tracker-sim")
endif()

function(netrova_sandbox_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "GATEWAY;DHCP;WINE;SLOW" "NAME;TIMEOUT;LOSS" "HOST;TRACKER;GATEWAY_AT;QUIET_AT;COMMAND")
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "netrova_sandbox_test needs NAME and COMMAND")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The harness stops the command first, so that its own teardown always runs.
  math(EXPR command_timeout "${ARG_TIMEOUT} - 20")
  set(lan ${NETROVA_SANDBOX_LAN} run --sim-binary ${NETROVA_TRACKER_SIM_BINARY} --timeout ${command_timeout})
  foreach(host IN LISTS ARG_HOST)
    list(APPEND lan --host ${host})
  endforeach()
  foreach(tracker IN LISTS ARG_TRACKER)
    list(APPEND lan --tracker "${tracker}")
  endforeach()
  if(ARG_GATEWAY)
    list(APPEND lan --gateway)
  endif()
  foreach(gateway IN LISTS ARG_GATEWAY_AT)
    list(APPEND lan --gateway-at "${gateway}")
  endforeach()
  foreach(quiet IN LISTS ARG_QUIET_AT)
    list(APPEND lan --quiet-at "${quiet}")
  endforeach()
  if(ARG_DHCP)
    list(APPEND lan --dhcp)
  endif()
  if(ARG_LOSS)
    list(APPEND lan --loss ${ARG_LOSS})
  endif()

  list(POP_FRONT ARG_COMMAND program)
  set(command ${ARG_COMMAND})
  if(TARGET ${program})
    set(run $<TARGET_FILE:${program}>)
    if(CMAKE_CROSSCOMPILING)
      # CTest prepends the emulator only when the test command is a target.
      set(run ${CMAKE_CROSSCOMPILING_EMULATOR} ${run})
      set(ARG_WINE ON)
    endif()
  else()
    set(run ${program})
  endif()
  if(ARG_WINE)
    list(APPEND lan --wine)
  endif()

  add_test(NAME ${ARG_NAME} COMMAND ${lan} -- ${run} ${command})
  set(labels lan)
  if(ARG_WINE)
    list(APPEND labels wine)
    set_tests_properties(${ARG_NAME} PROPERTIES FAIL_REGULAR_EXPRESSION "${NETROVA_WINE_CRASH_REPORTS}")
  endif()
  if(ARG_SLOW)
    list(APPEND labels slow)
  endif()
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${labels}")
endfunction()

function(netrova_network_test_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE netrova_test_sandbox_main netrova_wire)
  if(CMAKE_CROSSCOMPILING)
    add_dependencies(${name} tracker_sim_native)
  endif()
endfunction()

# A host on two networks: 192.168.0.0/24 (eth0, the default route) and
# 10.1.0.0/24 (eth1), trackers on both, each LAN built by scripts/sandbox-lan.
set(NETROVA_TWO_NETWORKS
  HOST "@2 10.1.0.20/24"
  TRACKER "--address 192.168.0.168/24 --serial 1001"
  TRACKER "@2 --address 10.1.0.168/24 --serial 2001"
  TRACKER "@2 --address 10.1.0.169/24 --serial 2002")
