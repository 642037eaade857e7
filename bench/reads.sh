#!/usr/bin/env bash
# The page reads of the long lists at 100 rows and at size (bench/reads_bench.cpp).
set -euo pipefail
build_dir="${BUILD_DIR:-build}"
"$build_dir/bench/pelmor_reads_bench"
