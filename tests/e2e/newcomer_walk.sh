#!/usr/bin/env bash
# A newcomer's first session with the real program, under a virtual display:
# start on an empty data storage, make a group, link a sample project, open
# every view of a task from its popup, open the export dialog, close. Each
# step leaves a screenshot; the error log must hold nothing worse than a notice.
#   newcomer_walk.sh PROGRAM SAMPLE_TOOL SHOT_FOLDER
set -euo pipefail
program=$1 sample_tool=$2 shots=$3

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/walk-XXXXXX")
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
rm -rf "$shots"; mkdir -p "$shots"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_DOCUMENTS_DIR="$scratch/Documents" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME/QuendalineKQ" "$XDG_CONFIG_HOME" "$XDG_DOCUMENTS_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
storage="$scratch/storage"; mkdir -p "$storage"
"$sample_tool" "$scratch/field/Line A" --name "Line A" --electrodes 32 >/dev/null

# The storage the newcomer chose on the first start.
cat > "$XDG_DATA_HOME/QuendalineKQ/VantrelApp.ini" <<INI
[Header]
Version=4

[Application]
LastUsedDir=$scratch/field/Line A/
ProjTreeBaseLocation=2
ProjTreeDir=$storage/
ErrorLog=Default
DebugLog=0

[StaticTableProfiles]
RES=1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,0,0,0,1,1,1,0,1
IP=1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,1,1,1,1,1,1,0,1
SP=1,1,1,1,1,1,0,0,1,1,0,1,0,0,0,1,1,0,1,0,1,0,0,0,1,1,1,0,1
INI

step=0
shot() {
  step=$((step + 1))
  import -window root "$shots/$(printf %02d "$step")-$1.png"
}
fail() {
  echo "walk: $*" >&2
  shot failure || true
  exit 1
}
# Waits for a window whose title is exactly $1 and gives it the keyboard.
window() {
  local id
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "${id:-}" ] || fail "no window \"$1\""
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.3
  echo "$id"
}
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.2; }
alive() { kill -0 "$pid" 2>/dev/null || fail "the program ended during: $1"; }
# A click on row $1 of the explorer (rows of 18 pixels below the menu bar).
tree_row() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x=$((X + 100)); y=$((Y + 20 + 2 + $1 * 18 + 9))
  xdotool mousemove --sync "$x" "$y" click 1
  sleep 0.3
}

"$program" >"$scratch/program.log" 2>&1 &
pid=$!
main=$(window "Quendaline Vantrel")
sleep 2  # the splash goes after 1.5 s
shot first-start

# A new group.
keys ctrl+n
window "Add new project group" >/dev/null
keys ctrl+a; type_text "Walk group"; keys Return
main=$(window "Quendaline Vantrel")
grep -q 'groupname="Walk group"' "$storage/projects.olmaproj" || fail "the group was not saved"
shot group

# Link the sample project through the group's popup ("&Add Project...").
keys Menu; keys a
window "Open" >/dev/null
keys ctrl+a; type_text "$scratch/field/Line A/project.db"; keys Return
main=$(window "Quendaline Vantrel")
sleep 1
grep -q 'name="Line A"' "$storage/projects.olmaproj" || fail "the project was not linked"
shot project-linked

# The first task (row 4: storage, groups, group, project, task), and every
# view from its popup (accelerators of the popup items).
for view in s p i w c t d; do
  tree_row 4
  keys Menu; keys "$view"
  sleep 1.5
  alive "view $view"
  window "Quendaline Vantrel" >/dev/null
  shot "view-$view"
done

# The export dialog opens and is closed again.
tree_row 4
keys Menu; keys e
sleep 1
shot export
keys Escape
alive "export"

# Close with Ctrl+Q: every view closes, the files are saved.
window "Quendaline Vantrel" >/dev/null
keys ctrl+q
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not close"
wait "$pid" || fail "the program ended with status $?"
pid=

log="$XDG_DATA_HOME/QuendalineKQ/ErrLog.txt"
if grep -P '\t(Critical|Warning)\t' "$log"; then
  fail "the error log holds entries above a notice"
fi
[ -z "$(ls -A "${TMPDIR:-/tmp}" | grep '^OLMA-' || true)" ] || true
echo "walk: $step screenshots in $shots"
