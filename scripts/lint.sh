#!/usr/bin/env bash
# Lints what changed since the base (LINT_BASE, else where this branch left
# main), uncommitted changes included:
#   C++ lines: clang-format (.clang-format) and clang-tidy (.clang-tidy), on the
#     changed lines only, so old code is not reformatted wholesale;
#   interface files: ESLint (frontend/eslint.config.js) and Prettier, whole files.
# Exits non-zero when anything is reported. clang-tidy reads build/compile_commands.json:
# run scripts/build.sh first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/env.sh"
cd "$root"

base="${LINT_BASE:-$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)}"
# The newest tools of the LLVM versions Debian 12 offers: clang 14 cannot read
# the standard library's <expected>.
pick() { for tool in "$@"; do command -v "$tool" >/dev/null && { echo "$tool"; return; }; done; }
clang_format="$(pick clang-format-19 clang-format)"
git_clang_format="$(pick git-clang-format-19 git-clang-format)"
clang_tidy_diff="$(pick clang-tidy-diff-19.py clang-tidy-diff)"
clang_tidy="$(pick clang-tidy-19 clang-tidy)"

changed() { git diff --name-only --diff-filter=ACMR "$base" -- "$@"; git ls-files --others --exclude-standard -- "$@"; }
mapfile -t cpp < <(changed '*.cpp' '*.hpp' | sort -u)
mapfile -t untracked_cpp < <(git ls-files --others --exclude-standard -- '*.cpp' '*.hpp')
mapfile -t web < <(changed 'frontend/*.ts' 'frontend/*.tsx' 'frontend/*.js' 'frontend/*.css' | sort -u)
failed=0

if ((${#cpp[@]})); then
    echo "lint: clang-format on the changed lines of ${#cpp[@]} C++ files"
    format_out="$("$git_clang_format" --binary "$clang_format" --diff "$base" -- "${cpp[@]}" 2>&1 || true)"
    if [ -n "$format_out" ] && ! grep -qE "^(no modified files to format|clang-format did not modify any files)$" <<<"$format_out"; then
        echo "$format_out"
        echo "lint: clang-format would change the lines above ($git_clang_format $base applies it)"
        failed=1
    fi
    # Files git does not track yet are new: all of their lines count.
    if ((${#untracked_cpp[@]})); then
        "$clang_format" --dry-run --Werror "${untracked_cpp[@]}" || failed=1
    fi
    if [ ! -f build/compile_commands.json ]; then
        echo "lint: build/compile_commands.json is missing: run scripts/build.sh first" >&2
        exit 2
    fi
    # clang-tidy needs each file's compile command: files the database does not
    # list (fuzz targets built only in build-fuzz/, benchmarks, headers alone)
    # get clang-format only.
    in_db() { grep -qF "\"file\": \"$root/$1\"" build/compile_commands.json; }
    tidy_cpp=() tidy_untracked=()
    for f in "${cpp[@]}"; do if in_db "$f"; then tidy_cpp+=("$f"); fi; done
    for f in "${untracked_cpp[@]}"; do if in_db "$f"; then tidy_untracked+=("$f"); fi; done
    echo "lint: clang-tidy on the changed lines of ${#tidy_cpp[@]} compiled files"
    tidy_out="$({
        ((${#tidy_cpp[@]})) && git diff -U0 "$base" -- "${tidy_cpp[@]}"
        for f in "${tidy_untracked[@]}"; do git diff -U0 --no-index /dev/null "$f" || true; done
    } |
        "$clang_tidy_diff" -p1 -path build -clang-tidy-binary "$clang_tidy" -iregex '.*\.cpp' -quiet -j "$(nproc)" 2>&1 || true)"
    if grep -qE "(warning|error): " <<<"$tidy_out"; then
        grep -E -A3 "(warning|error): " <<<"$tidy_out"
        failed=1
    fi
fi

if ((${#web[@]})); then
    rel=("${web[@]#frontend/}")
    echo "lint: ESLint and Prettier on ${#rel[@]} interface files"
    (cd frontend && npx eslint --no-warn-ignored "${rel[@]}") || failed=1
    (cd frontend && npx prettier --check "${rel[@]}") || failed=1
fi

if ((failed)); then
    echo "lint: problems found"
    exit 1
fi
echo "lint: clean"
