#!/usr/bin/env bash
# Side by side: the C++ Solana layer against @solana/web3.js and @solana/spl-token.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${BUILD_DIR:-build}"
ours="$("$build_dir/bench/pelmor_solana_bench" --benchmark_format=json 2>/dev/null)"
reference="$(node "$here/js/solana_bench.mjs")"
node - "$ours" "$reference" <<'JS'
const [ours, reference] = process.argv.slice(2).map((text) => JSON.parse(text));
const figures = [
  ['solana_build_and_sign_10k_transfers', 'BM_BuildAndSign10kTransfers', 'build_and_sign_10k_transfers'],
  ['solana_associated_10k_addresses', 'BM_Associated10kAddresses', 'associated_10k_addresses'],
];
for (const [name, cpp, js] of figures) {
  const mine = ours.benchmarks.find((b) => b.name === cpp);
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[mine.time_unit];
  const oursMs = mine.real_time * scale;
  const refMs = reference[js];
  console.log(`BENCH ${name} ${oursMs.toFixed(2)} ms`);
  console.log(`BENCH ${name} speedup ${(refMs / oursMs).toFixed(2)} (${oursMs.toFixed(2)} vs ${refMs.toFixed(2)} ms)`);
}
JS
