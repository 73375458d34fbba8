#!/usr/bin/env bash
# Builds the regex tests with ThreadSanitizer in their own build directory and runs the thread
# stress test there. Usage: run_tsan.sh <source dir> <build dir> [compiler launcher, e.g. ccache]
set -euo pipefail
src=${1:?source directory}
build=${2:?build directory}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

launcher=()
if [ -n "${3:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$3" -DCMAKE_C_COMPILER_LAUNCHER="$3")
fi
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$src" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLO_SANITIZE=thread -DQUILLO_BUILD_BENCH=OFF -DQUILLO_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target regex_tests -j "${QUILLO_TSAN_JOBS:-4}"

# Qt and ICU are not instrumented; the suppressions name only what lies inside them.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tsan.supp ${TSAN_OPTIONS:-}"
# Kernels with high mmap randomisation break the sanitizer's memory layout; run without it.
runner=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi
"${runner[@]}" "$build/bin/regex_tests" --gtest_filter='RegexThreads.*'
