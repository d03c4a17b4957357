#!/usr/bin/env bash
# Fails when the tests of one build left processes running on a device, and ends them: every
# process whose starting environment holds HALVANE_TEST_RUN=BUILD_DIR (CTest gives it to each test
# program, and the stand-in passes it on to every program it starts) and names a device in
# HALVANE_DEVICE. CTest runs it after every test program (the fixture device_processes).
# Usage: tools/check-device-processes.sh BUILD_DIR
set -euo pipefail

run=${1:?usage: tools/check-device-processes.sh BUILD_DIR}
left=0
for dir in /proc/[0-9]*; do
  pid=${dir#/proc/}
  [[ $pid == "$$" || $pid == "$BASHPID" ]] && continue
  # Another user's process, or one that has just ended: nothing to read.
  mapfile -d '' -t environment 2>/dev/null <"$dir/environ" || continue
  tagged=0
  device=
  for entry in "${environment[@]}"; do
    [[ $entry == "HALVANE_TEST_RUN=$run" ]] && tagged=1
    [[ $entry == HALVANE_DEVICE=* && -z $device ]] && device=${entry#HALVANE_DEVICE=}
  done
  [[ $tagged == 1 && -n $device ]] || continue
  mapfile -d '' -t command 2>/dev/null <"$dir/cmdline" || true
  # A zombie has ended already; its parent has not yet taken its exit code.
  state=$(awk '{ sub(/.*\) /, ""); print $1 }' "$dir/stat" 2>/dev/null || echo gone)
  [[ $state == Z || $state == gone ]] && continue
  where="device $device"
  [[ -d $device ]] || where+=", a folder that no longer exists"
  echo "left running by a test: process $pid: ${command[*]:-?} ($where)"
  kill -KILL "$pid" 2>/dev/null || true
  left=$((left + 1))
done
if [[ $left -gt 0 ]]; then
  echo "$left device process(es) outlived the tests that started them; they have been ended now."
  echo "A test ends what it started: the temporary device (halvane_testing::TempDevice) ends the"
  echo "processes of its folder when it goes, unless the test died first."
  exit 1
fi
echo "no test left a device process running"
