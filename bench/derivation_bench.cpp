// Key derivation as the wallet commands run it: one BIP-39 seed (2048 PBKDF2 rounds) per command,
// then SLIP-0010 or BIP-32 down each wallet's path. bench/derivation.sh puts these figures beside
// the same work done with the npm reference libraries, and our PBKDF2 beside OpenSSL's own.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "domains/keys/bip39.h"
#include "domains/keys/derivation.h"
#include "platform/crypto/hash.h"

namespace {

// Every figure is the fastest of several runs (other work on the shared machine only ever adds
// time), and bench/derivation.sh interleaves the runs of the different figures, so a burst of
// load does not fall on one side of a comparison.
constexpr int RUNS = 7;
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

void repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Unit(benchmark::kMillisecond)
        ->Repetitions(RUNS)
        ->ComputeStatistics("min", fastest)
        ->ReportAggregatesOnly(true);
}

// The BIP-39 test phrase: published test data.
constexpr const char* PHRASE =
    "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal winner "
    "thank year wave sausage worth title";
constexpr const char* SALT = "mnemonic";
constexpr int ROUNDS = 2048;
constexpr uint32_t WALLETS = 1000;

std::span<const uint8_t> bytes_of(const char* text) {
    return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

void BM_MnemonicToSeed(benchmark::State& state) {
    for (auto _ : state) {
        auto seed = pelmor::keys::seed_from_phrase(PHRASE);
        benchmark::DoNotOptimize(seed.ok());
    }
}
BENCHMARK(BM_MnemonicToSeed)->Apply(repeated);

// The same PBKDF2 input (the seed of PHRASE) through our function and straight through OpenSSL.
void BM_Pbkdf2Ours(benchmark::State& state) {
    std::array<uint8_t, 64> out{};
    for (auto _ : state) {
        if (!pelmor::crypto::pbkdf2_hmac_sha512(out, bytes_of(PHRASE), bytes_of(SALT), ROUNDS))
            state.SkipWithError("pbkdf2 failed");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Pbkdf2Ours)->Apply(repeated);

void BM_Pbkdf2OpenSsl(benchmark::State& state) {
    std::array<uint8_t, 64> out{};
    for (auto _ : state) {
        if (PKCS5_PBKDF2_HMAC(PHRASE, static_cast<int>(std::strlen(PHRASE)), bytes_of(SALT).data(),
                              static_cast<int>(std::strlen(SALT)), ROUNDS, EVP_sha512(), static_cast<int>(out.size()),
                              out.data()) != 1)
            state.SkipWithError("PKCS5_PBKDF2_HMAC failed");
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Pbkdf2OpenSsl)->Apply(repeated);

// One run of `derive_all(wallets)` over the wallets of PHRASE, the seed made inside the run.
template <typename Wallets, typename DeriveAll>
void derive_wallets(benchmark::State& state, DeriveAll derive_all) {
    for (auto _ : state) {
        auto wallets = Wallets::from_phrase(PHRASE);
        if (!wallets) {
            state.SkipWithError("seed failed");
            break;
        }
        derive_all(*wallets, [&state](const auto& key) {
            if (!key)
                state.SkipWithError("derivation failed");
            benchmark::DoNotOptimize(key.ok());
        });
    }
}

// One wallet after another on the calling thread.
template <typename Wallets>
void one_by_one(const Wallets& wallets, const auto& check) {
    for (uint32_t index = 0; index < WALLETS; ++index)
        check(wallets.derive(index));
}

// As the seed recovery does: the phrase once, then the indexes a window of 100 at a time, each
// window spread over the worker threads.
void BM_Derive1000Solana(benchmark::State& state) {
    derive_wallets<pelmor::keys::SolanaWallets>(state, [](const auto& wallets, const auto& check) {
        constexpr uint32_t WINDOW = 100;
        for (uint32_t first = 0; first < WALLETS; first += WINDOW)
            for (const auto& key : wallets.derive_range(first, std::min(WINDOW, WALLETS - first)))
                check(key);
    });
}
BENCHMARK(BM_Derive1000Solana)->Iterations(1)->Apply(repeated);

// The same wallets on one thread: the figure of a single core.
void BM_Derive1000SolanaOneThread(benchmark::State& state) {
    derive_wallets<pelmor::keys::SolanaWallets>(state, [](const auto& wallets, const auto& check) {
        one_by_one(wallets, check);
    });
}
BENCHMARK(BM_Derive1000SolanaOneThread)->Iterations(1)->Apply(repeated);

void BM_Derive1000Evm(benchmark::State& state) {
    derive_wallets<pelmor::keys::EvmWallets>(state, [](const auto& wallets, const auto& check) {
        one_by_one(wallets, check);
    });
}
BENCHMARK(BM_Derive1000Evm)->Iterations(1)->Apply(repeated);

}  // namespace

BENCHMARK_MAIN();
