#!/usr/bin/env bash
# Side by side: a BIP-39 seed, and 1,000 Solana and 1,000 EVM wallets from one phrase, in C++ and
# with the npm reference libraries (Solana both as the seed recovery derives, a window of indexes
# over the cores, and on one thread); and our PBKDF2-HMAC-SHA512 beside OpenSSL's own on the same
# input.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${BUILD_DIR:-build}"
ours="$("$build_dir/bench/pelmor_derivation_bench" --benchmark_format=json --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 2>/dev/null)"
reference="$(node "$here/js/derivation_bench.mjs")"
node - "$ours" "$reference" <<'JS'
const [ours, reference] = process.argv.slice(2).map((text) => JSON.parse(text));
const milliseconds = (name) => {
  const mine = ours.benchmarks.find((b) => b.name === name);
  if (!mine) throw new Error(`no C++ figure ${name}`);
  const scale = { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[mine.time_unit];
  return mine.real_time * scale;
};
const sideBySide = (name, oursMs, refMs) => {
  console.log(`BENCH ${name} ${oursMs.toFixed(2)} ms`);
  console.log(`BENCH ${name} speedup ${(refMs / oursMs).toFixed(2)} (${oursMs.toFixed(2)} vs ${refMs.toFixed(2)} ms)`);
};

// Each C++ figure is the fastest of its runs (the "_min" aggregate), as on the npm side.
const figures = [
  ['derivation_mnemonic_to_seed', 'BM_MnemonicToSeed/repeats:7_min', 'mnemonic_to_seed'],
  ['derivation_1000_solana_wallets', 'BM_Derive1000Solana/iterations:1/repeats:7_min', 'derive_1000_solana'],
  ['derivation_1000_solana_wallets_one_thread', 'BM_Derive1000SolanaOneThread/iterations:1/repeats:7_min', 'derive_1000_solana'],
  ['derivation_1000_evm_wallets', 'BM_Derive1000Evm/iterations:1/repeats:7_min', 'derive_1000_evm'],
];
for (const [name, cpp, js] of figures) sideBySide(name, milliseconds(cpp), reference[js]);

const pbkdf2 = milliseconds('BM_Pbkdf2Ours/repeats:7_min');
const openssl = milliseconds('BM_Pbkdf2OpenSsl/repeats:7_min');
console.log(`BENCH pbkdf2_hmac_sha512_openssl ${openssl.toFixed(3)} ms`);
console.log(`BENCH pbkdf2_hmac_sha512 ${pbkdf2.toFixed(3)} ms`);
console.log(
  `BENCH pbkdf2_hmac_sha512 speedup ${(openssl / pbkdf2).toFixed(2)} (${pbkdf2.toFixed(3)} vs ${openssl.toFixed(3)} ms)`,
);
JS
