#!/bin/sh
# The layer test must refuse an upward include and a sideways one, and pass a downward one:
# a small tree with the real layers.txt and one planted file each time.
set -e
src=${1:?usage: planted.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/layers.txt" "$work/"
mkdir -p "$work/base" "$work/world" "$work/graphics" "$work/system"
check() {  # expected-status file include
    rm -f "$work"/*/planted.h
    printf '#pragma once\n#include "%s"\n' "$3" > "$work/$2"
    status=0
    python3 "$src/scripts/check-layers.py" "$work" > "$work/out.txt" || status=$?
    if [ "$status" != "$1" ]; then
        echo "$2 including $3: status $status, expected $1"; cat "$work/out.txt"; exit 1
    fi
}
check 1 base/planted.h world/game_world.h       # up
check 1 graphics/planted.h system/registry_store.h  # sideways, same level
check 0 system/planted.h world/game_world.h     # down
check 0 world/planted.h world/room.h            # own folder
echo "layer test refuses planted upward and sideways includes"
