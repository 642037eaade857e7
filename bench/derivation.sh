#!/usr/bin/env bash
# Side by side: BIP-39 seeds and 1,000 Solana and 1,000 EVM wallets from one phrase, in C++ and
# with the npm reference libraries.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${BUILD_DIR:-build}"
ours="$("$build_dir/bench/pelmor_derivation_bench" --benchmark_format=json 2>/dev/null)"
reference="$(node "$here/js/derivation_bench.mjs")"
node - "$ours" "$reference" <<'JS'
const [ours, reference] = process.argv.slice(2).map((text) => JSON.parse(text));
const figures = [
  ['derivation_mnemonic_to_seed', 'BM_MnemonicToSeed', 'mnemonic_to_seed'],
  ['derivation_1000_solana_wallets', 'BM_Derive1000Solana/iterations:1', 'derive_1000_solana'],
  ['derivation_1000_evm_wallets', 'BM_Derive1000Evm/iterations:1', 'derive_1000_evm'],
];
for (const [name, cpp, js] of figures) {
  const mine = ours.benchmarks.find((b) => b.name === cpp);
  if (!mine) throw new Error(`no C++ figure ${cpp}`);
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[mine.time_unit];
  const oursMs = mine.real_time * scale;
  const refMs = reference[js];
  console.log(`BENCH ${name} ${oursMs.toFixed(2)} ms`);
  console.log(`BENCH ${name} speedup ${(refMs / oursMs).toFixed(2)} (${oursMs.toFixed(2)} vs ${refMs.toFixed(2)} ms)`);
}
JS
