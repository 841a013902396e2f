# The shared start of the shell benchmarks, sourced by each of them.
#   bench_start NAME [build folder]  sets `here`, `build`, `ipc` and `work` (a
#                                    temporary folder removed at exit); without
#                                    build/bw-ipc it says so and ends the script
#   bench_random_file PATH MIB       writes MIB MiB of random bytes and reads
#                                    them once, so every run starts from the page cache
#   now                              seconds since the epoch, with fractions

bench_start() {
    local name="$1"
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    build="${2:-$here/build}"
    ipc="$build/bw-ipc"
    if [ ! -x "$ipc" ]; then
        echo "$name: $ipc not found; build first" >&2
        exit 0
    fi
    work="$(mktemp -d "${TMPDIR:-/tmp}/bw-$name-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}

bench_random_file() {
    head -c "$(($2 * 1024 * 1024))" /dev/urandom > "$1" 2>/dev/null || {
        echo "cannot write $1" >&2
        exit 0
    }
    cat "$1" > /dev/null
}

now() { date +%s.%N; }
