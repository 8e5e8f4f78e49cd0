#!/usr/bin/env bash
# Checks that includes run only downwards: core never includes ui, and within
# each tree a subsystem folder includes only itself and the folders listed
# before it in that tree's CMakeLists.txt (the foreach line gives the order).
# cli/ includes only core/ and itself.
set -euo pipefail
cd "$(dirname "$0")/../src"

order_of() { # tree -> folders, lowest first
    sed -n 's/^foreach(dir \(.*\))$/\1/p' "$1/CMakeLists.txt"
}

failures=0
check_tree() {
    local tree=$1
    local -a order
    read -r -a order <<<"$(order_of "$tree")"
    local i j folder
    for ((i = 0; i < ${#order[@]}; i++)); do
        folder=${order[$i]}
        local allowed="core/"
        [ "$tree" = core ] && allowed=""
        for ((j = 0; j <= i; j++)); do allowed+=" $tree/${order[$j]}/"; done
        while IFS=: read -r file line text; do
            local target
            target=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"$text")
            [ -z "$target" ] && continue
            case "$target" in core/* | ui/*) ;; *) continue ;; esac
            local ok=0 prefix
            for prefix in $allowed; do
                [[ "$target" == "$prefix"* ]] && ok=1
            done
            if [ $ok -eq 0 ]; then
                echo "$file:$line: includes $target, which is not below $tree/$folder"
                failures=$((failures + 1))
            fi
        done < <(grep -Hn '#include "' "$tree/$folder"/*.h "$tree/$folder"/*.cpp "$tree/$folder"/*.in 2>/dev/null || true)
    done
}

check_tree core
check_tree ui

# The command line is a second front end: it stands on the core alone.
while IFS=: read -r file line text; do
    target=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"$text")
    case "$target" in
    core/* | cli/* | "") ;;
    ui/*)
        echo "$file:$line: includes $target; the command line uses no windows"
        failures=$((failures + 1))
        ;;
    esac
done < <(grep -Hn '#include "' cli/*.h cli/*.cpp 2>/dev/null || true)
if [ $failures -ne 0 ]; then
    echo "$failures include(s) run upwards"
    exit 1
fi
echo "includes run downwards only"
