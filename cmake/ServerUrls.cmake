# Checks of the wallet's ledger-server list, shared by the configure step and its own test.

# kox_server_url_problem(<url> <out>): sets <out> to why the URL cannot be a server of the
# wallet, or to an empty text when it can. A server is wss://HOST[:PORT][/PATH]; plain ws:// is
# allowed only for a loopback host (127.0.0.0/8, [::1], localhost), where nothing travels over a
# network.
function(kox_server_url_problem url out)
  set(host_chars "[A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\]")
  if(NOT url MATCHES "^(wss?)://(${host_chars})(:([0-9]+))?(/[A-Za-z0-9._~/-]*)?$")
    set(${out} "not a ws:// or wss:// URL with a host name, an optional port and a plain path" PARENT_SCOPE)
    return()
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  string(TOLOWER "${CMAKE_MATCH_2}" host)
  set(port "${CMAKE_MATCH_4}")
  if(NOT port STREQUAL "" AND (port GREATER 65535 OR port EQUAL 0))
    set(${out} "port ${port} is out of range" PARENT_SCOPE)
    return()
  endif()
  set(loopback FALSE)
  if(host STREQUAL "localhost" OR host STREQUAL "[::1]")
    set(loopback TRUE)
  elseif(host MATCHES "^127\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    if(CMAKE_MATCH_1 LESS 256 AND CMAKE_MATCH_2 LESS 256 AND CMAKE_MATCH_3 LESS 256)
      set(loopback TRUE)
    endif()
  endif()
  if(scheme STREQUAL "ws" AND NOT loopback)
    set(${out} "ws:// is unencrypted: use wss:// for host ${host}" PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

# kox_check_server_urls(<variable>): stops the configure step unless the list in <variable>
# holds at least one server and every entry is one.
function(kox_check_server_urls variable)
  set(urls "${${variable}}")
  list(LENGTH urls count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${variable} holds no server URL")
  endif()
  foreach(url IN LISTS urls)
    kox_server_url_problem("${url}" problem)
    if(problem)
      message(FATAL_ERROR "${variable}: ${url}: ${problem}")
    endif()
  endforeach()
endfunction()

# kox_server_list_source(<variable> <file>): writes the C++ definition of the wallet's server
# list from the checked list in <variable>.
function(kox_server_list_source variable file)
  kox_check_server_urls(${variable})
  set(entries "")
  foreach(url IN LISTS ${variable})
    string(APPEND entries "        QUrl(QStringLiteral(\"${url}\")),\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "// Generated from ${variable} when the build was configured.
#include \"wallet/core/ServerList.h\"

QList<QUrl> defaultServers()
{
    return {
${entries}    };
}
" @ONLY)
endfunction()
