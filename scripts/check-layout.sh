#!/usr/bin/env bash
# Layout rules that the compiler cannot see, checked on a finished build (CI runs it):
#   1. the programs that must run without a display do not link Qt Widgets;
#   2. no class name is defined globally in two libraries (two such classes in one program
#      break the one-definition rule silently: each later subsystem has its own namespace);
#   3. no include runs from a lower folder to a higher one, in the order core, drivers,
#      metadata, connections, writers, querybuilder, runners, scheduler, wizard, nor from a
#      lower layer of an area to a higher one (querybuilder: core, control, ui, dialogs; the
#      dialects below the ui and the dialogs; scheduler: common below the rest, the client
#      below the agent);
#   4. formats and connection kinds stay in their areas: outside the writer areas nothing
#      includes a format's own header, names a format code or casts to a format's class;
#      outside connections/ nothing names a connection kind's code;
#   5. every source file that a recipe, a doc or a comment names (a path from a top folder, as
#      core/writers/WriterRegistry.h) exists, unless it is marked as an example: a name with
#      Foo or <...> in it, or a line that says "(example)".
# Usage: bash scripts/check-layout.sh [build folder]    (exit 1 on a violation)
set -euo pipefail
shopt -s lastpipe   # the checks below collect their findings in a pipeline's last part
cd "$(dirname "$0")/.."
build=${1:-build}
fail=0
missingPaths=$(mktemp)
trap 'rm -f "$missingPaths"' EXIT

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

# 3. Dependencies run one way, bottom up. A folder of the list includes nothing from a folder
#    after it (tests, bench and demo stand above them all).
order=(core drivers metadata connections writers querybuilder runners scheduler wizard)
for ((i = 0; i < ${#order[@]}; ++i)); do
    [ -d "${order[$i]}" ] || continue
    higher=$(IFS='|'; echo "${order[*]:$((i + 1))}")
    [ -n "$higher" ] || continue
    if grep -rnE --include='*.h' --include='*.cpp' "^\s*#\s*include\s*\"($higher)/" \
            "${order[$i]}"; then
        echo "check-layout: ${order[$i]}/ includes from a higher folder (order: ${order[*]})"
        fail=1
    fi
done
#    The same inside the areas that have layers of their own: each line is a lower folder and
#    the higher folders it must not include.
while read -r lower higher; do
    [ -d "$lower" ] || continue
    if grep -rnE --include='*.h' --include='*.cpp' "^\s*#\s*include\s*\"($higher)/" "$lower"; then
        echo "check-layout: $lower/ includes from a higher layer ($higher)"
        fail=1
    fi
done <<'LAYERS'
querybuilder/core querybuilder/(control|ui|dialects|dialogs)
querybuilder/control querybuilder/(ui|dialogs)
querybuilder/dialects querybuilder/(ui|dialogs)
querybuilder/ui querybuilder/dialogs
scheduler/common scheduler/(service|client|agent|launcher)
scheduler/client scheduler/(agent|launcher)
scheduler/service scheduler/(client|agent|launcher)
LAYERS

# 4. Formats and connection kinds are known in their own areas only; the others go through
#    the writer and source-database registries.
product=(core drivers metadata connections querybuilder runners scheduler)
writerAreas='^(core/writers|writers)/'
# The writer contract, the external-tool face, the registry, and the one list of formats.
contract='"core/writers/(CoreDataWriter|WriterRegistry|ExternalToolFace)\.h"'
contract+='|"writers/(ExportFormats|BaseExportEngine)\.h"'
# Known uses still to be moved behind a registry (file: rule), kept quiet; a use found
# nowhere any more is reported so that its line here goes too. None today.
pending=()
found=()
contains() {   # needle, items...
    local needle=$1 item
    shift
    for item in "$@"; do [ "$item" = "$needle" ] && return 0; done
    return 1
}
# Prints the hits of a rule outside the allowed files; keeps the pending ones quiet.
report() {   # rule, message; hits ("file:line:text") on stdin
    local rule=$1 message=$2 hits=() line file
    while IFS= read -r line; do
        file=${line%%:*}
        if contains "$file: $rule" "${pending[@]}"; then
            found+=("$file: $rule")
        else
            hits+=("$line")
        fi
    done
    if [ ${#hits[@]} -gt 0 ]; then
        printf '%s\n' "${hits[@]}"
        echo "check-layout: $message"
        fail=1
    fi
}
without() { grep -vE "$@" || true; }   # a filter that may leave nothing
sources() { grep -rn --include='*.h' --include='*.cpp' "$@" "${product[@]}" 2>/dev/null || true; }

sources -E '#\s*include\s*"(core/writers|writers)/' | without "^[^:]*:[0-9]+:.*($contract)" \
    | without "$writerAreas" \
    | report header "a format's own header outside the writer areas (ask the writer registry)"

codes=$(sed -n '/^enum TExportTypeCode/,/};/p' core/writers/WriterRegistry.h \
            | grep -oE '\bet[A-Z][A-Za-z0-9]*' | paste -sd'|')
sources -wE "$codes" | without "$writerAreas" \
    | report code "a format code outside the writer areas (the format's registration knows it)"

# The options and writer classes the formats register.
classes=$(find core/writers writers -name '*ExportFormats.cpp' \
              -exec grep -ohE '\bT[A-Za-z0-9_]+::staticMetaObject' {} + \
              | sed 's/::staticMetaObject//' | sort -u | paste -sd'|')
sources -E "_cast<\s*(const\s+)?(${classes})\s*\*" | without "$writerAreas" \
    | report cast "a cast to a format's class outside the writer areas"

kinds=$(sed -n '/^enum TConnectionKind/,/};/p' core/meta/ConnectionKinds.h \
            | grep -oE '\bck[A-Z][A-Za-z0-9]*' | paste -sd'|')
# Besides connections/: the kinds' own unit (the enum, the names a project file stores), the
# project's default kind for an unknown name, and a format's registration naming the one kind
# it serves.
sources -wE "$kinds" \
    | without '^(connections/|core/meta/ConnectionKinds\.(h|cpp):|core/project/ProjectClasses\.cpp:)' \
    | without '^(core/writers|writers)/([^:]*/)?[A-Za-z]*ExportFormats\.cpp:' \
    | report kind "a connection kind's code outside connections/ (ask the source-database registry)"

# 5. Paths named in the docs and in comments: a recipe that names a file that is not there
#    sends every newcomer astray. A path starts at a top folder and names a source, script or
#    doc.
paths='(core|drivers|metadata|connections|writers|querybuilder|runners|scheduler|wizard|tests|bench|demo|scripts|docs)/[A-Za-z0-9_/.<>-]*[A-Za-z0-9_>]\.(h|cpp|sh|py|md)'
{
    grep -rnE --include='*.h' --include='*.cpp' '^\s*(//|\*|/\*)' \
        core drivers metadata connections writers querybuilder runners scheduler wizard tests bench \
        2>/dev/null || true
    grep -nE '' README.md docs/*.md /dev/null 2>/dev/null || true
} | grep -P "^[^:]*:[0-9]+:.*(?<![A-Za-z0-9_/.-])$paths\b" | grep -v '(example)' | while IFS= read -r line; do
    where=${line%%:*}
    rest=${line#*:}
    where+=:${rest%%:*}
    { grep -oP "(?<![A-Za-z0-9_/.-])$paths\b" <<<"${rest#*:}" || true; } | while IFS= read -r named; do
        case $named in *Foo* | *foo* | *'<'*) continue ;; esac
        if [ ! -e "$named" ]; then
            echo "$where: names $named, which does not exist (mark an example as one)"
            echo x >>"$missingPaths"
        fi
    done
done
if [ -s "$missingPaths" ]; then
    echo "check-layout: a doc or comment names a file that does not exist"
    fail=1
fi

for p in "${pending[@]}"; do
    if ! contains "$p" "${found[@]}"; then
        echo "check-layout: note: '$p' is no longer used; drop it from the pending list"
    fi
done

[ $fail -eq 0 ] && echo "check-layout: OK (${#libs[@]} libraries)"
exit $fail
