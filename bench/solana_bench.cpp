// Building and signing transfer transactions, and deriving associated token addresses: the
// same work as js/solana_bench.mjs does with the reference libraries.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <vector>

#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"

namespace {

using namespace pelmor::solana;

// Operations in one timed iteration, so a reported time covers all of them: 500 ms means 50 µs per
// transfer or address.
constexpr int COUNT = 10'000;

Pubkey random_key() {
    Pubkey key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    return key;
}

void BM_BuildAndSign10kTransfers(benchmark::State& state) {
    const Keypair payer = Keypair::generate();
    const Pubkey recipient = random_key();
    Hash blockhash;
    randombytes_buf(blockhash.bytes.data(), blockhash.bytes.size());
    const Keypair* signers[] = {&payer};
    for (auto _ : state) {
        size_t bytes = 0;
        for (int i = 0; i < COUNT; ++i) {
            // The amount runs from 1,000,000 to 1,009,999, so no two transfers in an iteration
            // sign the same message.
            const Instruction ix = system::transfer(payer.pubkey(), recipient, 1'000'000 + i);
            auto transaction = Transaction::build_and_sign(std::span(&ix, 1), signers, blockhash);
            bytes += transaction.value().serialize().size();
        }
        // The summed sizes are handed over as a used result, so the compiler can't drop the
        // serialization as dead work.
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BuildAndSign10kTransfers)->Unit(benchmark::kMillisecond);

void BM_Associated10kAddresses(benchmark::State& state) {
    std::vector<std::pair<Pubkey, Pubkey>> pairs;
    // Keys are drawn before the timed loop, which then measures derivation alone. The search for
    // an off-curve address takes more tries for some pairs than others; many pairs even that out.
    for (int i = 0; i < COUNT; ++i)
        pairs.emplace_back(random_key(), random_key());
    for (auto _ : state) {
        for (const auto& [owner, mint] : pairs)
            benchmark::DoNotOptimize(associated_token::address(owner, mint, spl_token_program_id()));
    }
}
BENCHMARK(BM_Associated10kAddresses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the benchmarks, which draw random bytes from libsodium; it returns 1, not an
    // error, if already initialized.
    if (sodium_init() < 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
