# Helpers for the desktop tests' scripts: failures are counted and the script ends with the count.
failures=0

fail()
{
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

expect_equal()
{
    # expect_equal WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        fail "$1: expected [$2], got [$3]"
    fi
}

expect_contains()
{
    # expect_contains WHAT TEXT PART
    case "$2" in
        *"$3"*) ;;
        *) fail "$1: [$3] not in [$2]" ;;
    esac
}

# The data files Telvara creates in its data folder when it starts.
data_files="dial.cfg message.dat msgid.dat phone.dat telvara.lock user.dat"

# wait_for_data_files FOLDER PID: true once every data file is in FOLDER, false if the
# process ended or a minute passed first.
wait_for_data_files()
{
    local folder=$1 pid=$2 tries=0 file missing
    while [ $tries -lt 600 ]; do
        missing=0
        for file in $data_files; do
            [ -e "$folder/$file" ] || missing=1
        done
        [ $missing -eq 0 ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
        tries=$((tries + 1))
    done
    return 1
}

# stop PID: ends a copy of Telvara this script started.
stop()
{
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

finish()
{
    if [ $failures -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
