#!/usr/bin/env bash
# Every source and test compiles on its own, not only inside a unity unit (where an include
# of an earlier source in the batch hides a missing one). Configures a non-unity build whose
# compiler only parses (-fsyntax-only: no code generated, no objects written; libraries and
# programs are empty stamps) and parses the sources in it, code generators (moc, D-Bus) first.
#
# By default only the sources that may have changed since the commit recorded in
# .ci/sources-base are parsed: those changed since, and those that include a changed header
# (directly or through other headers). Parsing all of them costs about as much as a second
# build, too much for CI on two cores. --all parses every source; once it passes on a commit,
# that commit may be recorded as the new base (the default then checks less). A shallow clone
# without the base commit checks nothing and says so.
#
# Usage: bash scripts/check-sources.sh [--all] [folder, default build-sources] [jobs]
# Exit 1 when a source does not compile on its own; the failing sources are listed.
set -euo pipefail
cd "$(dirname "$0")/.."
all=0
if [ "${1:-}" = "--all" ]; then
    all=1
    shift
fi
build=${1:-build-sources}
jobs=${2:-$(nproc)}
base=$(cat .ci/sources-base 2>/dev/null || true)

if [ $all -eq 0 ] && ! git cat-file -e "${base}^{commit}" 2>/dev/null; then
    # A shallow clone cannot say what changed since the base, and parsing everything would
    # double a two-core CI run; a full clone (the usual case) always has the base.
    if [ "$(git rev-parse --is-shallow-repository 2>/dev/null)" = "true" ]; then
        echo "check-sources: shallow clone without the base commit '${base}':" \
            "nothing checked here; run it on a full clone (or with --all)"
        exit 0
    fi
    echo "check-sources: base commit '${base}' not in the history: checking every source"
    all=1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_UNITY_BUILD=OFF \
    -DTARNWICK_SYNTAX_ONLY=ON >/dev/null

# The objects (stamps) to build: all, or those of the sources a change since the base reaches
# through the include graph (quoted includes, from the including folder or the source root).
read -r -d '' reach <<'EOF' || true
import json, os, re, subprocess, sys

changed = {line.strip() for line in sys.stdin if line.strip()}
files = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard'],
                       capture_output=True, text=True, check=True).stdout.split()
files = [f for f in files if f.endswith(('.h', '.cpp'))]
known = set(files)
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
includers = {}   # header -> files that include it
for f in files:
    try:
        text = open(f, encoding='utf-8', errors='replace').read()
    except OSError:
        continue
    for name in include.findall(text):
        local = os.path.normpath(os.path.join(os.path.dirname(f), name))
        target = local if local in known else name
        includers.setdefault(target, set()).add(f)
# Everything a changed file reaches through the include graph, itself included.
reached, todo = set(), [f for f in changed if f in known]
while todo:
    f = todo.pop()
    if f in reached:
        continue
    reached.add(f)
    todo.extend(includers.get(f, ()))
root = os.getcwd()
for entry in json.load(open(sys.argv[1])):
    output = re.search(r' -o (\S+)', entry['command'])
    if os.path.relpath(entry['file'], root) in reached and output:
        print(output.group(1))
EOF
targets=()
if [ $all -eq 0 ]; then
    mapfile -t targets < <(
        { git diff --name-only "$base" --; git ls-files --others --exclude-standard; } \
            | /usr/bin/python3 -c "$reach" "$build/compile_commands.json")
    if [ ${#targets[@]} -eq 0 ]; then
        echo "check-sources: OK (no source changed since ${base:0:12})"
        exit 0
    fi
fi

log="$build/check-sources.log"
if ninja -C "$build" -k 0 -j "$jobs" "${targets[@]}" >"$log" 2>&1; then
    scope="every source"
    [ $all -eq 0 ] && scope="${#targets[@]} sources changed or reached since ${base:0:12}"
    echo "check-sources: OK ($scope; each compiled alone)"
    exit 0
fi
echo "check-sources: sources that do not compile on their own:"
sed -nE 's/^FAILED: (.*\.o) ?$/  \1/p' "$log"
grep -E ': error: ' "$log" | sort -u | head -40
exit 1
