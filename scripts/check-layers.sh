#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own or
# from another layer of the same level, or when the core includes Qt, or when
# the layers a run works in (project, transcode, authoring, burn, engine,
# production) use the options record (Options) or the no-menu flag
# (NoMenuDvd): a run's settings come in through RunSettings, filled by the
# front ends. The layers, lowest first (the build links them the same way,
# CMakeLists.txt):
#   platform < lang < app < project < transcode, authoring, engine
#            < burn < production < ui, cli
# Usage: scripts/check-layers.sh [source root]   (default: the repository)
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

rank() {
    case "$1" in
        platform) echo 0 ;;
        lang) echo 1 ;;
        app) echo 2 ;;
        project) echo 3 ;;
        transcode|authoring|engine) echo 4 ;;
        burn) echo 5 ;;
        production) echo 6 ;;
        ui|cli) echo 7 ;;
        *) echo -1 ;;
    esac
}

# The options record or the no-menu flag as a name of its own (not a member
# such as burner.BurnOptions), outside // comments.
options_re='(^|[^A-Za-z0-9_.>])(Options|NoMenuDvd)([^A-Za-z0-9_]|$)'

status=0
while IFS= read -r -d '' file; do
    rel="${file#"$root"/src/}"
    own="${rel%%/*}"
    own_rank=$(rank "$own")
    [ "$own_rank" -lt 0 ] && continue
    case "$own" in
        project|transcode|authoring|burn|engine|production) run_layer=1 ;;
        *) run_layer=0 ;;
    esac
    line_no=0
    while IFS= read -r line; do
        line_no=$((line_no + 1))
        if [ "$run_layer" -eq 1 ]; then
            code="${line%%//*}"
            if [[ "$code" =~ $options_re ]]; then
                echo "src/$rel:$line_no: $own uses ${BASH_REMATCH[2]}; a run's settings come in through RunSettings: ${line}" >&2
                status=1
            fi
        fi
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+)/ ]]; then
            target="${BASH_REMATCH[1]}"
            target_rank=$(rank "$target")
            [ "$target_rank" -lt 0 ] && continue
            if [ "$target_rank" -gt "$own_rank" ] || { [ "$own" != "$target" ] && [ "$target_rank" -eq "$own_rank" ]; }; then
                echo "src/$rel:$line_no: $own includes $target, a layer above or beside it: ${line}" >&2
                status=1
            fi
        elif [ "$own" != ui ] && [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<Q ]]; then
            echo "src/$rel:$line_no: the core includes Qt: ${line}" >&2
            status=1
        fi
    done <"$file"
done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$status" -eq 0 ]; then
    echo "Layers: every include points down, and the run's layers leave the options record alone."
fi
exit "$status"
