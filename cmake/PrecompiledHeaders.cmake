# Precompiled headers for the test programs. Each of their files parses GoogleTest and the
# standard headers, and those of the wallet and the server much of Qt too: compiled once per
# program instead, that part of each compile goes. The headers come in as if each file included
# them first; a file still includes what it uses, which a build without them shows.
#
# ccache stores no compile that makes or reads a precompiled header unless its sloppiness allows
# pch_defines, so a build through a compiler launcher goes without them by default, as one with
# KOX_PRECOMPILE_HEADERS=OFF does.

if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(kox_precompile_default OFF)
else()
  set(kox_precompile_default ON)
endif()
option(KOX_PRECOMPILE_HEADERS "Precompile the headers the test programs share" ${kox_precompile_default})

set(KOX_TEST_HEADERS <gtest/gtest.h> <algorithm> <cstdint> <functional> <memory> <optional>
  <stdexcept> <string> <vector>)
# What most files of the wallet's suite include of Qt, and what the server's tests do.
set(KOX_QT_TEST_HEADERS <QByteArray> <QCoreApplication> <QDir> <QFile> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QString> <QTimer> <QWebSocket>)
set(KOX_WIDGET_TEST_HEADERS <QAction> <QApplication> <QFileInfo> <QLabel> <QLineEdit> <QPushButton>
  <QStandardPaths> <QTabWidget> <QTableWidget> <QTemporaryDir>)

# kox_precompile_test_headers(): the test programs of the tree, where they are built.
function(kox_precompile_test_headers)
  if(NOT KOX_PRECOMPILE_HEADERS)
    return()
  endif()
  # The suites without Qt share one, as they compile alike.
  set(first "")
  foreach(target kox_test_support tests_foundation tests_json tests_protocol)
    if(NOT TARGET ${target})
      continue()
    endif()
    if(first)
      target_precompile_headers(${target} REUSE_FROM ${first})
    else()
      target_precompile_headers(${target} PRIVATE ${KOX_TEST_HEADERS})
      set(first ${target})
    endif()
  endforeach()
  if(TARGET tests_tools)
    target_precompile_headers(tests_tools PRIVATE ${KOX_TEST_HEADERS} ${KOX_QT_TEST_HEADERS})
  endif()
  if(TARGET tests_wallet)
    target_precompile_headers(tests_wallet PRIVATE ${KOX_TEST_HEADERS} ${KOX_QT_TEST_HEADERS}
      ${KOX_WIDGET_TEST_HEADERS})
  endif()
endfunction()
