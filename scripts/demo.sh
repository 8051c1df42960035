#!/usr/bin/env bash
# Installs what is needed, builds the programs, makes a demo home if there is none and starts
# GateStation on it. Usage: scripts/demo.sh [HOME]   (default: ./_home-demo)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${KESTREL_BUILD_DIR:-$root/build}
home=${1:-$root/_home-demo}

scripts/deps.sh
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(GateStation kestrel-admin kestrel_readersim kestrel-services)
for satellite in ManualDesk LiveMonitor; do
    if grep -rqs "add_executable($satellite " src; then
        targets+=("$satellite")
    fi
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

if [ ! -d "$home" ]; then
    KESTREL_SOURCE_DIR="$root" "$build/src/admin/kestrel-admin" init --demo --home "$home"
fi
home=$(cd "$home" && pwd)
# The satellites are started from the program directory, which the home stands for.
for satellite in ManualDesk LiveMonitor; do
    program=$(find "$build/src" -maxdepth 3 -type f -name "$satellite" -perm -u+x | head -n 1)
    if [ -n "$program" ]; then
        ln -sf "$program" "$home/$satellite"
    fi
done

cat <<TEXT
Kestrel demo home: $home
  super administrator: 用户 admin, 密码 Admin123 (选 "是")
  operator:            用户 1001-演示操作员, 密码 Oper123
  place a card:        $build/src/admin/kestrel-admin card place --home $home (see README)
  remote services:     $build/src/programs/kestrel-services/kestrel-services (fixtures in $home/Services)
TEXT
# The stand-ins of the remote services run as long as GateStation does.
services=$build/src/programs/kestrel-services/kestrel-services
mkdir -p "$home/Services"
"$services" --home "$home" >"$home/Services/kestrel-services.out" 2>&1 &
services_pid=$!
trap 'kill "$services_pid" 2>/dev/null; wait "$services_pid" 2>/dev/null || true' EXIT
env KESTREL_HOME="$home" "$build/src/programs/gatestation/GateStation"
