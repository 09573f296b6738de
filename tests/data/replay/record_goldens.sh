#!/bin/bash
# Records the golden games anew with a release tree's program and keeps each one's recording
# under tests/data/replay/. Run it (`make goldens`) only when the game's checksummed traces have
# changed on purpose; ReplayGoldens in tests/Main plays every recording back and matches each
# checksum. Usage: record_goldens.sh <release build folder>
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
grunk=$build/src/Main/grunk
[ -x "$grunk" ] || { echo "no program at $grunk: build the release tree first" >&2; exit 1; }

# name, then the program's switches
games=(
    "release_game|-launch -debug -autoplay -players 2 -seed 7 -valleys -speed max -ticks 6000"
    "four_valleys_256|-launch -debug -autoplay -players 4 -seed 7 -valleys -mapsize 256 -speed max"
    "eight_wheel_192|-launch -debug -autoplay -players 8 -seed 11 -wheel -mapsize 192 -speed max -ticks 30000"
    "mission_outpost|-mission outpost.grumap -speed max"
)

for entry in "${games[@]}"; do
    name=${entry%%|*}
    args=${entry#*|}
    home=$(mktemp -d)
    echo "recording $name: grunk $args"
    # The program runs from its own folder, as `make run` starts it, with a home of its own.
    (cd "$build/src/Main" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR \
        HOME=$home SDL_VIDEODRIVER=dummy ./grunk $args) | tail -n 3
    cp "$home/Documents/Grunk/Replays/lastgame.replay" "$here/$name.replay"
    rm -rf "$home"
done
ls -l "$here"/*.replay
