#!/usr/bin/env bash
# Records the profile of the release build: the instrumented tree (built with GRUNK_PROFILE=generate
# into RAW) plays a few whole computer-player games and the replay of one; then each recorded
# file is copied into USE under the name the release tree's object reads. An object compiled
# before keeps the profile it was compiled with until its source changes: the counts outside the
# game's own ticks (frames, the network's polls) vary from run to run, so a profile taken again
# differs in many files, and recompiling them all would only follow that noise.
#
#   cmake/TrainProfile.sh <instrumented tree> <RAW> <release tree> <USE>
#
# The games are not the benchmark's (4 players, seed 7, valleys at 256). The profile is taken
# again only when the instrumented program or a library of it is newer than the last one.
set -euo pipefail
tree=$(realpath "$1"); raw=$2; release=$(realpath -m "$3"); use=$4
stamp=$raw/trained.stamp
program=$tree/src/Main/grunk

if [ -f "$stamp" ] && [ -z "$(find "$tree/src" \( -name '*.so' -o -name grunk \) -newer "$stamp" -print -quit)" ]; then
    exit 0
fi
echo "recording the release build's profile: games of the instrumented program"
mkdir -p "$raw" "$use"
find "$raw" -name '*.gcda' -delete

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
play() {
    (cd "$tree/src/Main" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR HOME="$home" \
        SDL_VIDEODRIVER=dummy "$program" "$@" > "$home/last.log" 2>&1) || {
        echo "TrainProfile: grunk $* failed:"; tail -5 "$home/last.log"; exit 1; }
    tail -1 "$home/last.log" | cut -c1-100
}
play -launch -debug -autoplay -players 2 -seed 7 -valleys -speed max -ticks 100000
recording=$(find "$home" -name lastgame.replay -print -quit)
cp "$recording" "$home/training.replay"
play -replay "$home/training.replay" -speed max
play -launch -debug -autoplay -players 8 -seed 1 -wheel -mapsize 256 -speed max -ticks 100000
play -launch -debug -autoplay -players 3 -seed 5 -mesas -speed max -ticks 100000
play -launch -debug -autoplay -players 4 -seed 3 -craters -speed max -ticks 100000
play -launch -debug -autoplay -players 2 -seed 2 -barren -mapsize 192 -speed max -ticks 100000

# A recorded name is the object's path with '/' as '#': the instrumented tree's part of it
# becomes the release tree's.
from=${tree//\//#}#
to=${release//\//#}#
for f in "$raw"/*.gcda; do
    name=$(basename "$f")
    if [[ $name == "$from"* ]]; then
        cp "$f" "$use/$to${name#"$from"}"
    fi
done
touch "$stamp"
