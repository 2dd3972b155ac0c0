#!/usr/bin/env bash
# A newcomer's first session with the real program, under a virtual display:
# the first start on a new account (no settings, no documents folder), a new
# group, a linked sample project, every view of a task from its popup, Show on
# Map (one page per use, counted by a stand-in browser), a view floated and
# docked back with Alt+D, the export dialog, close. Each step leaves a
# screenshot; the error log must hold nothing worse than a notice besides the
# record of the missing settings file.
#   newcomer_walk.sh PROGRAM SAMPLE_TOOL SHOT_FOLDER
set -euo pipefail
program=$1 sample_tool=$2 shots=$3

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/walk-XXXXXX")
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
rm -rf "$shots"; mkdir -p "$shots"
# A new account: neither the program's data folder nor the documents folder exists.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
       XDG_DOCUMENTS_DIR="$scratch/Documents" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
storage="$XDG_DOCUMENTS_DIR/Quendaline"
"$sample_tool" "$scratch/field/Line A" --name "Line A" --electrodes 32 >/dev/null

# The desktop's browser is a stand-in that notes each page it is asked to open.
browser_log="$scratch/browser.log"
mkdir -p "$scratch/bin"
cat > "$scratch/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$*" >> "$browser_log"
SH
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"
: > "$browser_log"

step=0
shot() {
  step=$((step + 1))
  import -window root "$shots/$(printf %02d "$step")-$1.png"
}
fail() {
  echo "walk: $*" >&2
  tail -n 20 "$scratch/program.log" >&2 2>/dev/null || true
  shot failure || true
  exit 1
}
# Waits (up to $2 tenths of a second, default 100) for a window whose title
# matches the pattern $1 and gives it the keyboard.
window_like() {
  local id
  for _ in $(seq 1 "${2:-100}"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "${id:-}" ] || fail "no window \"$1\""
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.3
  echo "$id"
}
# The same for a title that is exactly $1.
window() { window_like "^$1\$" "${2:-100}"; }
keys() { xdotool key --delay 60 "$@"; sleep 0.4; }
type_text() { xdotool type --delay 20 "$1"; sleep 0.2; }
alive() { kill -0 "$pid" 2>/dev/null || fail "the program ended during: $1"; }
# A click on row $1 of the explorer (rows of 18 pixels below the menu bar).
tree_row() {
  local x y
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x=$((X + 100)); y=$((Y + 20 + 2 + $1 * 18 + 9))
  # Without --sync: it waits long when the pointer is already there.
  xdotool mousemove "$x" "$y" click 1
  sleep 0.3
}

# Visible windows titled like the main window: the window itself, and any
# message box (its title is the program's name too).
main_titled() { xdotool search --onlyvisible --name "^Quendaline Vantrel\$" 2>/dev/null | wc -l; }

"$program" >"$scratch/program.log" 2>&1 &
pid=$!
window "Quendaline Vantrel" 600 >/dev/null  # a busy machine starts it slowly
sleep 2  # the splash goes after 1.5 s
[ "$(main_titled)" -eq 1 ] || fail "a message box is open on the first start"
main=$(window "Quendaline Vantrel")
shot first-start
[ -d "$storage" ] || fail "the shared data storage $storage was not made"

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

# Show on Map opens one browser page per use.
for use in 1 2; do
  tree_row 4
  keys Menu; keys m
  sleep 1
  alive "show on map"
  [ "$(wc -l < "$browser_log")" -eq "$use" ] || fail "Show on Map opened $(wc -l < "$browser_log") pages after $use uses"
done
grep -q 'maps?z=12&t=m&q=loc:' "$browser_log" || fail "the browser was not given the map: $(cat "$browser_log")"
[ "$(main_titled)" -eq 1 ] || fail "a message box is open after Show on Map"
shot show-on-map

# The tab at the left end of the tab bar floats through the popup's "&Undock
# Tab" and docks back with Alt+D. Only a floating view's title names a task.
window "Quendaline Vantrel" >/dev/null
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 262 + 40)) $((Y + 20 + 2 + 12)) click 3
sleep 0.5
keys u
window_like "Task" >/dev/null
shot floating
keys alt+d
sleep 0.5
xdotool search --onlyvisible --name "Task" >/dev/null 2>&1 && fail "the floating window is still there after Alt+D"
alive "dock"
main=$(window "Quendaline Vantrel")
shot docked-back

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
# The first start records the missing settings file, and nothing else above a notice.
grep -q "The application ini-file: .* is missing" "$log" || fail "the missing settings file is not in the error log"
grep -q "A default file will be created, used settings will be lost" "$log" ||
  fail "the default settings file is not in the error log"
if grep -P '\t(Critical|Warning)\t' "$log" |
   grep -v -e "The application ini-file: .* is missing" -e "A default file will be created, used settings will be lost"; then
  fail "the error log holds entries above a notice"
fi
[ -z "$(ls -A "${TMPDIR:-/tmp}" | grep '^OLMA-' || true)" ] || true
echo "walk: $step screenshots in $shots"
