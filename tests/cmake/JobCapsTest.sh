#!/bin/sh
# The job caps reach the tools. scripts/run-tests, copied beside a stand-in project, builds it
# with the real CMake and runs its tests with the real CTest; a Ninja in front of the real one
# records what CMake asks of it, and each of the stand-in's tests counts the tests that run beside
# it. CMAKE_BUILD_PARALLEL_LEVEL must reach Ninja as its job count, CTEST_PARALLEL_LEVEL must be
# the number of tests at once, and with neither set Ninja keeps its default of every core and
# CTest runs one test a core.
# sh JobCapsTest.sh <the scripts folder>
set -eu
scripts=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kox-job-caps-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

root="$scratch/project"
mkdir -p "$root/scripts" "$scratch/bin"
for script in build run-tests require-switches check-skips; do
  cp "$scripts/$script" "$root/scripts/"
done
# The machine already has what the stand-in needs.
printf '#!/bin/sh\n' >"$root/scripts/install-deps"
chmod +x "$root/scripts/install-deps"

ninja=$(command -v ninja)
cat >"$scratch/bin/ninja" <<EOF
#!/bin/sh
echo "call:\$*" >>"$scratch/ninja-calls"
exec "$ninja" "\$@"
EOF
chmod +x "$scratch/bin/ninja"

# probe <folder> <tests at once>: waits until that many tests run, itself counted, and fails
# when it sees more. It lingers after the wait, so that a test started beside it is seen.
cat >"$root/probe" <<'EOF'
#!/bin/sh
set -eu
folder=$1
wanted=$2
mkdir -p "$folder"
mine=$(mktemp "$folder/running.XXXXXX")
trap 'rm -f "$mine"' EXIT
running() { find "$folder" -name 'running.*' | wc -l; }
waited=0
until [ "$(running)" -ge "$wanted" ]; do
  if [ "$waited" -ge 600 ]; then
    echo "probe: only $(running) tests ran at once, not $wanted"
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
  if [ "$(running)" -gt "$wanted" ]; then
    echo "probe: $(running) tests ran at once, more than $wanted"
    exit 1
  fi
  sleep 0.1
done
EOF

cat >"$root/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(JobCapsStandIn NONE)
option(KOX_BUILD_TESTS "" ON)
option(KOX_BUILD_WALLET "" ON)
option(KOX_BUILD_FUZZ "" OFF)
set(PROBES 1 CACHE STRING "How many probe tests there are")
set(AT_ONCE 1 CACHE STRING "How many of them should run at once")
enable_testing()
foreach(probe RANGE 1 ${PROBES})
  add_test(NAME probe${probe} COMMAND sh ${CMAKE_SOURCE_DIR}/probe ${CMAKE_BINARY_DIR}/running ${AT_ONCE})
endforeach()
EOF

failures=0
# case <name> <probes> <tests at once> <the Ninja call wanted> [VARIABLE=value...]: one run of
# the test command in a fresh build folder, with only the given caps in its environment.
case_run() {
  name=$1 probes=$2 at_once=$3 call=$4
  shift 4
  : >"$scratch/ninja-calls"
  if ! env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL "$@" PATH="$scratch/bin:$PATH" \
    "$root/scripts/run-tests" "$scratch/build-$name" -DPROBES="$probes" -DAT_ONCE="$at_once" \
    >"$scratch/$name.log" 2>&1; then
    echo "FAIL $name: the test command failed:"
    cat "$scratch/$name.log"
    failures=$((failures + 1))
  fi
  # The build's own call: the configure's calls carry a -C or a -t, or ask the version.
  build_call=$(grep -v -e '-C ' -e '-t ' -e '--version' "$scratch/ninja-calls" | tail -n 1)
  if [ "$build_call" != "call:$call" ]; then
    echo "FAIL $name: the build called Ninja as \"${build_call#call:}\", not \"$call\""
    failures=$((failures + 1))
  fi
}

cores=$(nproc)
# A cap of one: the two tests run one after the other, on any machine of two cores or more.
case_run cap-of-one 2 1 "-j 1" CMAKE_BUILD_PARALLEL_LEVEL=1 CTEST_PARALLEL_LEVEL=1
# More than the cores: only the setting can make that many run at once.
case_run above-the-cores $((cores + 1)) $((cores + 1)) "-j 3" CMAKE_BUILD_PARALLEL_LEVEL=3 \
  CTEST_PARALLEL_LEVEL=$((cores + 1))
case_run unset "$cores" "$cores" ""
[ "$failures" -eq 0 ] && echo "job caps: every setting reached its tool"
[ "$failures" -eq 0 ]
