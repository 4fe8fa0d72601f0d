#!/bin/sh
# The include check on a small tree of its own, with a Qt include folder of empty headers: each
# include that breaks its layer's rule, however it spells the file, and each file no target lists
# is reported with its file and line, and nothing else is; the same tree without them passes.
# sh IncludeLayersTest.sh <the check>
set -eu
check=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kox-layers-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

qt="$scratch/qt"
for header in QtCore/QString QtCore/qglobal.h QtCore/QtCore QtGui/QColor QtGui/QtGui QtWidgets/QLabel \
  QtWidgets/qlabel.h QtNetwork/QNetworkProxy QtWebSockets/QWebSocket; do
  mkdir -p "$qt/${header%/*}"
  : >"$qt/$header"
done

# file|line|verdict: "ok", or the reason the check gives; a file's layer is its folder's. Lines
# land in their files in this order.
cat >"$scratch/cases" <<'EOF'
foundation/Hex.h|#include <cstdint>|ok
foundation/Hex.h|#include "foundation/Bytes.h"|ok
foundation/Hex.h|#include "./Bytes.h"|ok
foundation/Hex.h|#include <json/json.h>|ok
foundation/Hex.h|#include "../../json/Element.h"|ok
foundation/Hex.h|#include "json/Element.h"|the foundation includes nothing of the JSON layer
foundation/Hex.h|#include <json/Element.h>|the foundation includes nothing of the JSON layer
foundation/Hex.h|#include "../json/Element.h"|the foundation includes nothing of the JSON layer
foundation/Hex.h|#include "foundation/../json/./Element.h"|the foundation includes nothing of the JSON layer
foundation/Hex.h|#include "protocol/STObject.h"|the foundation includes nothing of the protocol
foundation/Hex.h|#include "wallet/core/Core.h"|the foundation includes nothing of the wallet core
foundation/Hex.h|#include <wallet/Window.h>|the foundation includes nothing of the wallet widgets
foundation/Hex.h|#include <QString>|the foundation includes no Qt header
foundation/Bytes.h|#pragma once|ok
json/Element.h|#include "foundation/Hex.h"|ok
json/Element.h|#include <foundation/Hex.h>|ok
json/Element.h|#include "protocol/STObject.h"|the JSON layer includes nothing of the protocol
json/Element.h|#include "wallet/core/Core.h"|the JSON layer includes nothing of the wallet core
protocol/STObject.h|#include "json/Element.h"|ok
protocol/STObject.h|#include <openssl/evp.h>|ok
protocol/STObject.h|#include <boost/multiprecision/cpp_int.hpp>|ok
protocol/STObject.h|#include "../foundation/Hex.h"|ok
protocol/STObject.h|#include "../wallet/core/Core.h"|the protocol includes nothing of the wallet core
protocol/STObject.h|#include "wallet/core/Core.h"|the protocol includes nothing of the wallet core
protocol/STObject.h|#  include <QtCore/qglobal.h>|the protocol includes no Qt header
protocol/STObject.h|#include <qglobal.h>|the protocol includes no Qt header
protocol/STObject.h|#include <QJsonValue>|the protocol includes no Qt header
wallet/core/Core.h|#include "protocol/STObject.h"|ok
wallet/core/Core.h|#include <QString>|ok
wallet/core/Core.h|#include <QtCore/QString>|ok
wallet/core/Core.h|#include <vector>|ok
wallet/core/Core.cpp|#include "wallet/core/Core.h"|ok
wallet/core/Core.cpp|#include "Core.h"|ok
wallet/core/Core.cpp|#include <wallet/core/Core.h>|ok
wallet/core/Core.cpp|#include "../../protocol/STObject.h"|ok
wallet/core/Core.cpp|#include <Window.h>|ok
wallet/core/Core.cpp|#include <QWebSocket>|ok
wallet/core/Core.cpp|#include <QNetworkProxy>|ok
wallet/core/Core.cpp|// #include <QLabel>|ok
wallet/core/Core.cpp|#include "wallet/Window.h"|the wallet core includes nothing of the wallet widgets
wallet/core/Core.cpp|#include "../Window.h"|the wallet core includes nothing of the wallet widgets
wallet/core/Core.cpp|#include <wallet/Window.h>|the wallet core includes nothing of the wallet widgets
wallet/core/Core.cpp|#include "../../wallet/Window.h"|the wallet core includes nothing of the wallet widgets
wallet/core/Core.cpp|#include "./../Window.h"|the wallet core includes nothing of the wallet widgets
wallet/core/Core.cpp|#include "ui_Window.h"|the wallet core includes nothing of the wallet forms
wallet/core/Core.cpp|#include <ui_Window.h>|the wallet core includes nothing of the wallet forms
wallet/core/Core.cpp|#include <QLabel>|the wallet core uses only QtCore QtNetwork QtWebSockets of Qt, not QtWidgets
wallet/core/Core.cpp|#include <QtWidgets/QLabel>|the wallet core uses only QtCore QtNetwork QtWebSockets of Qt, not QtWidgets
wallet/core/Core.cpp|#include <qlabel.h>|the wallet core uses only QtCore QtNetwork QtWebSockets of Qt, not QtWidgets
wallet/core/Core.cpp|#include <QColor>|the wallet core uses only QtCore QtNetwork QtWebSockets of Qt, not QtGui
wallet/core/Core.cpp|#include <QtGui>|the wallet core uses only QtCore QtNetwork QtWebSockets of Qt, not QtGui
wallet/Window.h|#include "wallet/core/Core.h"|ok
wallet/Window.cpp|#include "ui_Window.h"|ok
wallet/Window.cpp|#include <QLabel>|ok
tools/ledger-server/Ledger.h|#include <QWebSocket>|ok
tools/ledger-server/Ledger.cpp|#include "Ledger.h"|ok
tools/ledger-server/Ledger.cpp|#include <protocol/STObject.h>|ok
tools/ledger-server/Ledger.cpp|#include "wallet/core/Core.h"|the ledger server includes nothing of the wallet core
tools/ledger-server/Ledger.cpp|#include <wallet/core/Core.h>|the ledger server includes nothing of the wallet core
tools/ledger-server/Ledger.cpp|#include "../../wallet/Window.h"|the ledger server includes nothing of the wallet widgets
tools/ledger-server/Ledger.cpp|#include <QLabel>|the ledger server uses only QtCore QtNetwork QtWebSockets of Qt, not QtWidgets
tests/CoreTest.cpp|#include "wallet/Window.h"|ok
tests/CoreTest.cpp|#include <QLabel>|ok
tests/Reference.h|#include <string>|ok
fuzz/support/Check.h|#include <cstdio>|ok
fuzz/support/Check.h|#include "../../wallet/Window.h"|a fuzz target includes nothing of the wallet widgets
fuzz/Target.cpp|#include "support/Check.h"|ok
fuzz/Target.cpp|#include "protocol/STObject.h"|ok
fuzz/Target.cpp|#include "wallet/core/Core.h"|ok
fuzz/Target.cpp|#include "tests/Reference.h"|ok
fuzz/Target.cpp|#include <QWebSocket>|ok
fuzz/Target.cpp|#include "wallet/Window.h"|a fuzz target includes nothing of the wallet widgets
fuzz/Target.cpp|#include <wallet/Window.h>|a fuzz target includes nothing of the wallet widgets
fuzz/Target.cpp|#include "ui_Window.h"|a fuzz target includes nothing of the wallet forms
fuzz/Target.cpp|#include "tools/ledger-server/Ledger.h"|a fuzz target includes nothing of the ledger server
fuzz/Target.cpp|#include <QLabel>|a fuzz target uses only QtCore QtNetwork QtWebSockets of Qt, not QtWidgets
fuzz/Target.cpp|#include <QtGui/QColor>|a fuzz target uses only QtCore QtNetwork QtWebSockets of Qt, not QtGui
bench/Run.cpp|#include "wallet/Window.h"|ok
bench/Run.cpp|#include "ui_Window.h"|ok
bench/Run.cpp|#include "tools/ledger-server/Ledger.h"|ok
bench/Run.cpp|#include "tests/Reference.h"|ok
bench/Run.cpp|#include <QLabel>|ok
EOF

# plant <tree> <yes or no>: the tree, its manifest, and in <tree>/expected the problems the check
# must report, one a line. With yes it holds the breaking lines, and beside the listed files some
# that no target lists; with no, neither. A file in a folder of no layered target is never read.
plant() {
  tree=$1
  mkdir -p "$tree/src/unlayered"
  : >"$tree/manifest"
  while IFS='|' read -r file line verdict; do
    if [ "$verdict" != ok ] && [ "$2" = no ]; then continue; fi
    [ -d "$tree/src/${file%/*}" ] || mkdir -p "$tree/src/${file%/*}"
    if [ ! -e "$tree/src/$file" ]; then
      echo "$file" >>"$tree/manifest"
    fi
    echo "$line" >>"$tree/src/$file"
  done <"$scratch/cases"
  # Each breaking line at its line of its file, counted as the loop above planted them.
  awk -F'|' -v breaking="$2" '
    $3 == "ok" || breaking == "yes" { planted[$1]++ }
    $3 != "ok" && breaking == "yes" {
        match($2, /[<"][^<>"]*[>"]/)
        print $1 ":" planted[$1] ": #include " substr($2, RSTART, RLENGTH) ": " $3
    }' "$scratch/cases" >"$tree/expected"
  echo '#include <QLabel>' >"$tree/src/unlayered/Unlayered.cpp"
  if [ "$2" = yes ]; then
    for stray in wallet/Stray.h wallet/core/Stray.h fuzz/support/Stray.h bench/Stray.cpp; do
      echo '#include <QLabel>' >"$tree/src/$stray"
      echo "$stray: no target lists this file, so it is neither built nor checked" >>"$tree/expected"
    done
    # A target's file outside every layer's folder has no layer to be checked against.
    mkdir -p "$tree/src/elsewhere"
    echo '#include <QLabel>' >"$tree/src/elsewhere/Listed.cpp"
    echo "elsewhere/Listed.cpp" >>"$tree/manifest"
    echo "elsewhere/Listed.cpp: a listed file in the folder of no layer" >>"$tree/expected"
  fi
}

failed=0
for breaking in yes no; do
  tree="$scratch/$breaking"
  plant "$tree" "$breaking"
  status=0
  sh "$check" "$tree/src" "$tree/manifest" "$qt" >"$tree/output" || status=$?
  grep -v '^include layers: ' "$tree/output" | sort >"$tree/reported" || true
  sort "$tree/expected" >"$tree/wanted"
  if ! cmp -s "$tree/reported" "$tree/wanted"; then
    echo "with the breaking lines $breaking, the check reported (<) other than what was planted (>):"
    diff "$tree/reported" "$tree/wanted" || true
    failed=1
  fi
  wanted_status=0
  if [ "$breaking" = yes ]; then wanted_status=1; fi
  if [ "$status" -ne "$wanted_status" ]; then
    echo "with the breaking lines $breaking, the check ended with $status, not $wanted_status"
    failed=1
  fi
done
exit $failed
