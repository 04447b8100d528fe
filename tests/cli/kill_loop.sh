#!/bin/bash
# kill_loop.sh CLI: kills first saves and resaves of maps at random moments
# (kill -9) and checks after each that the map still opens. Bounded: a few
# dozen runs, and never more than LIMIT_SECONDS in all.
set -u
CLI=${1:?usage: kill_loop.sh DREVLUND_CLI}
RUNS=${KILL_LOOP_RUNS:-32}
LIMIT_SECONDS=${KILL_LOOP_SECONDS:-50}

work=$(mktemp -d "${TMPDIR:-/tmp}/kill-loop-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
data="$work/data"
"$CLI" make-data "$data" > /dev/null || { echo "make-data failed"; exit 1; }

start=$SECONDS
failures=0
runs=0
for ((run = 0; run < RUNS; run++)); do
	if ((SECONDS - start >= LIMIT_SECONDS)); then break; fi
	# Every fourth run the large map, whose save takes long enough to be cut
	# anywhere; the others the small one. Every third run is a first save.
	if ((run % 4 == 3)); then map="broad river"; window_ms=2500; else map="green hollow"; window_ms=300; fi
	if ((run % 3 == 0)); then rm -f "$data/local/meshes/$map"; fi
	if ((run % 2 == 0)); then
		"$CLI" map resave "$data" "$map" > /dev/null 2>&1 &
	else
		"$CLI" map edit "$data" "$map" --rebuild-lod > /dev/null 2>&1 &
	fi
	pid=$!
	delay_ms=$((RANDOM % window_ms))
	sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
	kill -9 "$pid" 2> /dev/null
	wait "$pid" 2> /dev/null
	runs=$((runs + 1))

	if ! output=$("$CLI" map info "$data" "$map" 2>&1 > /dev/null); then
		echo "run $run: '$map' cannot be opened after a kill after ${delay_ms} ms: $output"
		ls -l "$data/local/meshes"
		failures=$((failures + 1))
		rm -f "$data/local/meshes/$map"
	fi
done

# A complete save still goes through, and clears what the kills left.
if ! "$CLI" map resave "$data" "green hollow" > /dev/null; then echo "a save after the kills failed"; failures=$((failures + 1)); fi
if ! output=$("$CLI" check "$data"); then echo "check failed after the kills: $output"; failures=$((failures + 1)); fi
leftovers=$(ls "$data/local/meshes" | grep -c 'incomplete-write' || true)
echo "$runs runs killed in $((SECONDS - start)) s; $failures failures; $leftovers leftovers after the last save"
if ((leftovers > 0)); then exit 1; fi
((failures == 0))
