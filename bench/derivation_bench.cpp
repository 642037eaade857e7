// Key derivation as the wallet commands run it: every wallet starts again from the phrase (2048
// PBKDF2 rounds), then SLIP-0010 or BIP-32 down its path. bench/derivation.sh puts these figures
// beside the same work done with the npm reference libraries.

#include <benchmark/benchmark.h>

#include "domains/crypto/bip39.h"
#include "domains/crypto/derivation.h"

namespace {

// The BIP-39 test phrase: published test data.
constexpr const char* PHRASE =
    "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal winner "
    "thank year wave sausage worth title";
constexpr uint32_t WALLETS = 1000;

void BM_MnemonicToSeed(benchmark::State& state) {
    for (auto _ : state) {
        auto seed = pelmor::crypto::seed_from_phrase(PHRASE);
        benchmark::DoNotOptimize(seed.ok());
    }
}
BENCHMARK(BM_MnemonicToSeed)->Unit(benchmark::kMillisecond);

void BM_Derive1000Solana(benchmark::State& state) {
    for (auto _ : state) {
        for (uint32_t index = 0; index < WALLETS; ++index) {
            auto key = pelmor::crypto::derive_solana_keypair(PHRASE, index);
            if (!key)
                state.SkipWithError("derivation failed");
            benchmark::DoNotOptimize(key.ok());
        }
    }
}
BENCHMARK(BM_Derive1000Solana)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Derive1000Evm(benchmark::State& state) {
    for (auto _ : state) {
        for (uint32_t index = 0; index < WALLETS; ++index) {
            auto key = pelmor::crypto::derive_evm_key(PHRASE, index);
            if (!key)
                state.SkipWithError("derivation failed");
            benchmark::DoNotOptimize(key.ok());
        }
    }
}
BENCHMARK(BM_Derive1000Evm)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
