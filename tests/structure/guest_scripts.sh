#!/usr/bin/env bash
# The generated guest scripts (their golden copies) parse under the shells a
# guest may have: dash and busybox ash.
# Usage: guest_scripts.sh <folder of golden scripts>
set -euo pipefail
status=0
for script in "$1"/*.sh; do
  dash -n "$script" || { echo "dash rejects $script"; status=1; }
  busybox sh -n "$script" || { echo "busybox sh rejects $script"; status=1; }
done
[[ $status -eq 0 ]] && echo "guest scripts: every one parses under dash and busybox sh"
exit $status
