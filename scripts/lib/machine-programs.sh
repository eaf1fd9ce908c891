# shellcheck shell=bash
# Sourced by scripts/call-memory and scripts/call-soak: installs what is missing and builds, in
# the tree of the preset `preset` (optimised, no sanitizers, by default), the programs a
# simulated machine runs (scripts/lib/simulated-machine.sh). Sets `build`.

scripts/setup >/dev/null
export CCACHE_BASEDIR="$PWD"
preset="${preset:-release}"
build="build/$preset"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${VX_JOBS:-$(nproc)}" \
    --target vxtapi tapi-host telephone-server-simulator reg vxlogin >/dev/null
