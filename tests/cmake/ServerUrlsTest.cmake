# The configure-time check of the wallet's server list, case by case: cmake -P this file.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ServerUrls.cmake)

set(accepted
  "wss://ledger1.kox-network.example:443/"
  "wss://ledger.example"
  "wss://[2001:db8::1]:443/path"
  "ws://127.0.0.1:6016/"
  "ws://127.200.3.4/"
  "ws://localhost:80/"
  "ws://LocalHost:80/"
  "ws://[::1]:6016/")
set(refused
  "ws://ledger.example:80/"
  "ws://10.0.0.1:80/"
  "ws://128.0.0.1/"
  "ws://127.0.0.256/"
  "ws://127.0.0.1.example/"
  "ws://localhost.example/"
  "ws://[::2]/"
  "http://127.0.0.1/"
  "wss://"
  "wss://ledger.example:0/"
  "wss://ledger.example:65536/"
  "wss://ledger.example/\"quote"
  "wss://ledger.example/a b"
  "wss://user@ledger.example/"
  "")

set(failures 0)
foreach(url IN LISTS accepted)
  kox_server_url_problem("${url}" problem)
  if(problem)
    message(SEND_ERROR "refused ${url}: ${problem}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
foreach(url IN LISTS refused)
  kox_server_url_problem("${url}" problem)
  if(NOT problem)
    message(SEND_ERROR "accepted ${url}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# A whole list stops the configure step when any entry is refused, or when it is empty. The
# lists travel comma-separated to the script that checks them.
cmake_policy(SET CMP0007 NEW)
set(check_script "${CMAKE_CURRENT_BINARY_DIR}/kox-check-server-list.cmake")
file(WRITE "${check_script}" "include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ServerUrls.cmake)
string(REPLACE \",\" \";\" KOX_SERVER_URLS \"\${URLS}\")
kox_check_server_urls(KOX_SERVER_URLS)
")
foreach(case IN ITEMS "0 wss://a.example:443/,ws://127.0.0.1:6016/" "1 wss://a.example:443/,ws://b.example:80/" "1 ")
  string(REGEX MATCH "^([01]) (.*)$" matched "${case}")
  set(expected "${CMAKE_MATCH_1}")
  set(urls "${CMAKE_MATCH_2}")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DURLS=${urls}" -P "${check_script}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(result 1)
  endif()
  if(NOT result EQUAL expected)
    message(SEND_ERROR "list '${urls}': exit ${result}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE "${check_script}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} server URL cases failed")
endif()
