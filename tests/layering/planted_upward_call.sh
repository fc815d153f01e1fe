#!/usr/bin/env bash
# The build itself refuses a call from a layer into one above or beside it,
# even where the include check is not asked. A scratch copy of the sources is
# configured without the front ends and the tests; then, one case after the
# other, a file with one call is planted into a layer and only that layer's
# check is built: an upward or sideways call must fail the link naming the
# function, a downward call must build.
# Usage: planted_upward_call.sh SOURCE_ROOT SCRATCH_FOLDER [CMAKE]
set -uo pipefail
source_root="$1"
scratch="$2"
cmake="${3:-cmake}"

rm -rf "$scratch"
mkdir -p "$scratch/tree"
trap 'rm -rf "$scratch"' EXIT
# Everything the configuration reads, nothing that was built.
for entry in "$source_root"/*; do
    [ -e "$entry" ] || continue
    case "$(basename "$entry")" in build | build-*) continue ;; esac
    cp -r "$entry" "$scratch/tree/"
done
# Unoptimised: the objects are only linked, never run.
build="$scratch/tree/build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if ! "$cmake" -S "$scratch/tree" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DTESSALINE_BUILD_UI=OFF -DTESSALINE_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1; then
    cat "$scratch/configure.log"
    echo "the scratch copy does not configure"
    exit 1
fi

fail=0
planted=""
plant() { # layer, include, call
    [ -n "$planted" ] && rm -f "$planted"
    planted="$scratch/tree/src/$1/PlantedCall.cpp"
    printf '#include "%s"\n\nvoid PlantedCall() { (void)tl::%s; }\n' "$2" "$3" >"$planted"
}
build_check() { # layer; the output goes to $scratch/build.log
    "$cmake" --build "$build" --target "tessaline_$1_layercheck" >"$scratch/build.log" 2>&1
}
expect_refused() { # layer, include, call, function named in the failure
    plant "$1" "$2" "$3"
    if build_check "$1"; then
        echo "not refused: $1 calling $3"
        fail=1
    elif ! grep -q "undefined reference to \`tl::$4" "$scratch/build.log" ||
        ! grep -q "tessaline_$1_layercheck" "$scratch/build.log"; then
        tail -n 30 "$scratch/build.log"
        echo "$1 calling $3 failed, but not as the layer check of $1"
        fail=1
    fi
}
expect_accepted() { # layer, include, call
    plant "$1" "$2" "$3"
    if ! build_check "$1"; then
        tail -n 30 "$scratch/build.log"
        echo "refused a downward call: $1 calling $3"
        fail=1
    fi
}

# The lowest layer calling the language catalogue.
expect_refused platform lang/Catalogue.h 'CatalogueIndex("key")' CatalogueIndex
# The engine sits below the burner.
expect_refused engine burn/EngineLog.h 'LogLine("text")' LogLine
# Layers of one level do not call each other.
expect_refused transcode authoring/AuthoringSteps.h 'PercentText(1)' PercentText
# Down is fine, also across several layers.
expect_accepted transcode platform/Text.h 'Trim("text")'
exit "$fail"
