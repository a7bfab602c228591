#!/bin/bash
# Installs what is missing, builds Olmo and starts it: scripts/run.sh [image]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "$root/build/olmo" "$@"
