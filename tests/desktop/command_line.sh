#!/usr/bin/env bash
# The real program's command line: help, version and wrong options need no display and
# touch no file; --data-folder and --user-data-folder make Telvara work on that folder.
# Usage: command_line.sh TELVARA
set -u
. "$(dirname "$0")/test_lib.sh"
telvara=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run WHERE ARGS...: runs Telvara with no display in WHERE; sets status, out and err.
run()
{
    local where=$1
    shift
    (cd "$where" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$telvara" "$@" \
        >"$scratch/out" 2>"$scratch/err")
    status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

expect_untouched()
{
    expect_equal "$1: files in the working folder" "" "$(ls -A "$2")"
}

mkdir "$scratch/cwd"

run "$scratch/cwd" --help
expect_equal "--help status" 0 "$status"
expect_contains "--help" "$out" "Usage:"
expect_contains "--help" "$out" "--data-folder <folder>"
expect_contains "--help" "$out" "--user-data-folder"
expect_contains "--help" "$out" "--version"
expect_equal "--help on standard error" "" "$err"
expect_untouched "--help" "$scratch/cwd"

run "$scratch/cwd" -h
expect_equal "-h status" 0 "$status"
expect_contains "-h" "$out" "Usage:"

run "$scratch/cwd" --version
expect_equal "--version status" 0 "$status"
expect_equal "--version" "Telvara 2.1" "$out"
expect_equal "--version on standard error" "" "$err"
expect_untouched "--version" "$scratch/cwd"

# Without a display: what Telvara needs, in words, and a status of its own (3), not Qt's
# abort; no file touched. The same where DISPLAY names a display nobody serves.
run "$scratch/cwd"
expect_equal "no display: status" 3 "$status"
expect_contains "no display" "$err" "Telvara needs a desktop session: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)"
expect_equal "no display: standard output" "" "$out"
expect_untouched "no display" "$scratch/cwd"
(cd "$scratch/cwd" && env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 "$telvara" >"$scratch/out" 2>"$scratch/err")
status=$?
expect_equal "unreachable display: status" 3 "$status"
expect_contains "unreachable display" "$(cat "$scratch/err")" "no display found (none could be reached at DISPLAY=:4711)"
expect_untouched "unreachable display" "$scratch/cwd"

# Each wrong command line: the reason and the usage on standard error, status 2.
while IFS='|' read -r reason args; do
    # shellcheck disable=SC2086
    run "$scratch/cwd" $args
    expect_equal "'$args' status" 2 "$status"
    expect_equal "'$args' on standard output" "" "$out"
    expect_contains "'$args'" "$err" "$reason"
    expect_contains "'$args'" "$err" "Usage:"
    expect_untouched "'$args'" "$scratch/cwd"
done <<'CASES'
Unknown option 'bogus'.|--bogus
Unknown option 'x'.|-x
Unknown option 'bogus'.|--data-folder somewhere --bogus
Missing value after '--data-folder'.|--data-folder
Telvara takes no arguments|somewhere
not both|--data-folder somewhere --user-data-folder
CASES

# A data folder that cannot be made: a clear message, the system's code (ENOTDIR), no window.
touch "$scratch/cwd/plain-file"
run "$scratch/cwd" --data-folder plain-file/messages
expect_equal "folder under a file: status" 20 "$status"
expect_contains "folder under a file" "$err" "cannot use the data folder plain-file/messages: Not a directory"
expect_equal "folder under a file: working folder" "plain-file" "$(ls -A "$scratch/cwd")"
rm "$scratch/cwd/plain-file"

# start_in WHERE ENV... -- ARGS...: starts Telvara headless in WHERE; sets pid.
start_in()
{
    local where=$1
    shift
    local settings=()
    while [ "$1" != "--" ]; do
        settings+=("$1")
        shift
    done
    shift
    (cd "$where" && exec env -u XDG_DATA_HOME QT_QPA_PLATFORM=offscreen "${settings[@]}" "$telvara" "$@" \
        >/dev/null 2>&1) &
    pid=$!
}

# expect_works_on WHAT FOLDER: the started copy created its data files in FOLDER, and none
# in its working folder.
expect_works_on()
{
    if wait_for_data_files "$2" "$pid"; then
        expect_untouched "$1" "$scratch/cwd"
    else
        fail "$1: no data files in $2"
    fi
    stop "$pid"
}

start_in "$scratch/cwd" -- --data-folder "$scratch/office/phone messages"
expect_works_on "--data-folder, created with its parents" "$scratch/office/phone messages"

mkdir -p "$scratch/existing"
start_in "$scratch/cwd" -- --data-folder ../existing
expect_works_on "--data-folder, relative and existing" "$scratch/existing"

start_in "$scratch/cwd" "XDG_DATA_HOME=$scratch/xdg" -- --user-data-folder
expect_works_on "--user-data-folder under XDG_DATA_HOME" "$scratch/xdg/telvara"

start_in "$scratch/cwd" "HOME=$scratch/home" -- --user-data-folder
expect_works_on "--user-data-folder without XDG_DATA_HOME" "$scratch/home/.local/share/telvara"

start_in "$scratch/cwd" "HOME=$scratch/home2" "XDG_DATA_HOME=relative" -- --user-data-folder
expect_works_on "--user-data-folder with a relative XDG_DATA_HOME" "$scratch/home2/.local/share/telvara"

# --desk takes only a name that user.dat holds: another is refused on standard error with
# status 2 before any window opens; a held one starts the program on that desk.
mkdir "$scratch/desks"
printf 'Ann\0%32s\001\000' '' | tr ' ' '\0' >"$scratch/desks/user.dat"
run "$scratch/cwd" --data-folder "$scratch/desks" --desk Zed
expect_equal "--desk with a name user.dat does not hold: status" 2 "$status"
expect_contains "--desk with a name user.dat does not hold" "$err" "no user named 'Zed' in user.dat"
expect_equal "--desk refused: files in the folder" "user.dat" "$(ls -A "$scratch/desks")"
run "$scratch/cwd" --desk ""
expect_equal "--desk with an empty name: status" 2 "$status"
expect_contains "--desk with an empty name" "$err" "The desk's user name is empty."
start_in "$scratch/cwd" -- --data-folder "$scratch/desks" --desk Ann
expect_works_on "--desk with a name user.dat holds" "$scratch/desks"

# Without an option Telvara works on the folder it is started in.
mkdir "$scratch/plain"
(cd "$scratch/plain" && exec env QT_QPA_PLATFORM=offscreen "$telvara" >/dev/null 2>&1) &
pid=$!
wait_for_data_files "$scratch/plain" "$pid" || fail "no option: no data files in the working folder"
stop "$pid"

finish
