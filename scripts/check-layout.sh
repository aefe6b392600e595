#!/usr/bin/env bash
# Layout rules that the compiler cannot see, checked on a finished build (CI runs it):
#   1. the programs that must run without a display do not link Qt Widgets;
#   2. no class name is defined globally in two libraries (two such classes in one program
#      break the one-definition rule silently: each later subsystem has its own namespace);
#   3. the project classes include no format's own header, only the writer contract and the
#      writer registry.
# Usage: bash scripts/check-layout.sh [build folder]    (exit 1 on a violation)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
fail=0

# 1. Qt Widgets: the console program always; the automation library and the scheduler's
#    service and launcher once they exist. (The linker keeps a library only when code uses
#    it, so this sees every real use.)
if [ ! -x "$build/runners/tarnwick_capp" ]; then
    echo "check-layout: $build/runners/tarnwick_capp missing"
    fail=1
fi
while IFS= read -r program; do
    if ldd "$program" | grep -q 'libQt6Widgets'; then
        echo "check-layout: $program links Qt Widgets (only */ui, wizard/ and scheduler/agent/ may)"
        fail=1
    fi
done < <(find "$build" -type f \( -name tarnwick_capp -o -name 'libtarnwick_com.so*' \
                                  -o -name NvService -o -name Trellic \) -perm -u+x)

# 2. Global class names defined in more than one library: strong (not inline, not weak)
#    vtables, typeinfo, constructors or destructors; templates and nested or namespaced
#    classes are exempt.
mapfile -t libs < <(find "$build" -name 'lib*.a' -not -path '*/tests/*' | sort)
dups=$(for lib in "${libs[@]}"; do
           nm -C --defined-only "$lib" 2>/dev/null | awk '$2 ~ /^[TDRB]$/' \
               | sed -nE 's/^[^ ]+ . (vtable|typeinfo) for ([A-Za-z_][A-Za-z0-9_]*)$/\2/p;
                          s/^[^ ]+ . ([A-Za-z_][A-Za-z0-9_]*)::~?\1\(.*$/\1/p' \
               | sort -u | sed "s|\$| $(basename "$lib")|"
       done | sort -u | awk '{n[$1]++; l[$1]=l[$1] " " $2} END {for (c in n) if (n[c] > 1) print c ":" l[c]}' \
            | sort)
if [ -n "$dups" ]; then
    echo "check-layout: global classes defined in more than one library (give each subsystem its namespace):"
    echo "$dups" | sed 's/^/  /'
    fail=1
fi

# 3. The project names no format: it asks the writer registry.
if grep -nE '#include "(writers/|core/writers/)' core/project/*.h core/project/*.cpp \
        | grep -vE '"core/writers/(CoreDataWriter|WriterRegistry)\.h"'; then
    echo "check-layout: core/project includes a format's own header (ask the writer registry)"
    fail=1
fi

[ $fail -eq 0 ] && echo "check-layout: OK (${#libs[@]} libraries)"
exit $fail
