// Test-only tool: answers questions about the C++ Solana layer for oracle.mjs, which compares
// the answers with @solana/web3.js and @solana/spl-token.
//   ata  stdin "OWNER MINT PROGRAM" lines -> the associated token address per line
//   pda  stdin "PROGRAM SEEDHEX,SEEDHEX,..." lines -> "ADDRESS BUMP" (or "none") per line
//   tx   -> base64 of a transaction holding every instruction builder, signed by three keys
//   sign FILL  stdin base64 transactions (legacy or version 0) -> each signed by the key of the
//        seed of 32 FILL bytes, as base64, or "error: TEXT"
#include <iostream>
#include <sstream>
#include <string>

#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"
#include "platform/solana/versioned_transaction.h"
#include "platform/crypto/base64.h"

using namespace pelmor::solana;

namespace {

// Ends the process with status 2 on a bad key instead of returning, so callers can use the result
// directly; the reason goes to stderr, which keeps stdout for answers alone.
Pubkey must_parse(const std::string& text) {
    auto key = Pubkey::parse(text);
    if (!key.ok()) {
        std::cerr << "bad key: " << key.error().message << "\n";
        std::exit(2);
    }
    return key.value();
}

// Takes two digits at a time, so "0aff" gives the bytes 10 and 255. An empty string gives an empty
// vector, and a pair that does not start with a hex digit makes std::stoi throw.
std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The same fill gives the same key on every run, so the script can derive the keys on its side and
// compare byte for byte.
Keypair seeded(uint8_t fill) {
    std::array<uint8_t, 32> seed{};
    seed.fill(fill);
    return Keypair::from_seed(seed);
}

// Only encodes and signs; nothing is sent, so the instructions need not make sense as a sequence
// on a real chain. The same mint is initialized under both token programs, for example.
int build_transaction() {
    const Keypair payer = seeded(1), mint = seeded(2), owner = seeded(3);
    const Pubkey recipient = seeded(4).pubkey(), freeze = seeded(5).pubkey();
    const Pubkey& classic = spl_token_program_id();
    const Pubkey& t2022 = token_2022_program_id();
    // The token program id is one of the seeds of an associated address, so the same owner and
    // mint have different accounts under the two programs.
    const Pubkey ata_2022 = associated_token::address(recipient, mint.pubkey(), t2022);
    const Pubkey source = associated_token::address(owner.pubkey(), mint.pubkey(), classic);
    const Pubkey destination = associated_token::address(recipient, mint.pubkey(), classic);
    // The arguments are picked to reach the encoding variants: a freeze authority that is present
    // and one that is absent, set_authority with and without a new key, and UINT64_MAX, which
    // fills all eight bytes of an amount. Changing the order or a value here changes the output,
    // so the comparing side must change with it.
    const Instruction instructions[] = {
        system::create_account(payer.pubkey(), mint.pubkey(), 1461600, token::MINT_SIZE, t2022),
        token::initialize_mint2(t2022, mint.pubkey(), 9, payer.pubkey(), freeze),
        token::initialize_mint2(classic, mint.pubkey(), 0, payer.pubkey(), std::nullopt),
        associated_token::create_idempotent(payer.pubkey(), ata_2022, recipient, mint.pubkey(), t2022),
        token::mint_to(t2022, mint.pubkey(), ata_2022, payer.pubkey(), 1000),
        token::transfer(classic, source, destination, owner.pubkey(), UINT64_MAX),
        token::transfer_checked(t2022, source, mint.pubkey(), destination, owner.pubkey(), 5, 9),
        token::freeze_account(t2022, ata_2022, mint.pubkey(), payer.pubkey()),
        token::thaw_account(t2022, ata_2022, mint.pubkey(), payer.pubkey()),
        token::set_authority(classic, mint.pubkey(), token::AuthorityType::FreezeAccount, std::nullopt, payer.pubkey()),
        token::set_authority(classic, mint.pubkey(), token::AuthorityType::MintTokens, recipient, payer.pubkey()),
        system::transfer(payer.pubkey(), recipient, 150000),
        token::close_account(classic, source, payer.pubkey(), owner.pubkey()),
        token::sync_native(classic, ata_2022),
    };
    // A fixed blockhash keeps the message, and with it the Ed25519 signatures, identical from run
    // to run.
    Hash blockhash;
    blockhash.bytes.fill(7);
    // The payer signs as authority and source of funds, the mint because create_account needs the
    // new account's signature, and the owner for the transfers and the close. The recipient and
    // freeze keys appear only as addresses.
    const Keypair* signers[] = {&payer, &mint, &owner};
    auto transaction = Transaction::build_and_sign(instructions, signers, blockhash);
    if (!transaction.ok()) {
        std::cerr << transaction.error().message << "\n";
        return 1;
    }
    std::cout << transaction.value().to_base64() << "\n";
    return 0;
}

}  // namespace

// Returns 0 once stdin is used up, 1 when the transaction cannot be built, and 2 for bad usage. A
// missing mode, or sign without FILL, falls through to the usage text.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::string line;
    if (mode == "ata") {
        while (std::getline(std::cin, line)) {
            std::istringstream fields(line);
            std::string owner, mint, program;
            fields >> owner >> mint >> program;
            std::cout << associated_token::address(must_parse(owner), must_parse(mint), must_parse(program)).to_base58()
                      << "\n";
        }
        return 0;
    }
    if (mode == "pda") {
        while (std::getline(std::cin, line)) {
            std::istringstream fields(line);
            std::string program, seed_list;
            fields >> program >> seed_list;
            std::vector<std::vector<uint8_t>> storage;
            std::stringstream seeds_text(seed_list);
            // Each comma ends one seed: "01,,02" yields three seeds with an empty one in the
            // middle, while a missing list yields none.
            for (std::string hex; std::getline(seeds_text, hex, ',');)
                storage.push_back(from_hex(hex));
            Seeds seeds(storage.begin(), storage.end());
            auto found = find_program_address(seeds, must_parse(program));
            if (found)
                std::cout << found->address.to_base58() << " " << int(found->bump) << "\n";
            else
                std::cout << "none\n";
        }
        return 0;
    }
    if (mode == "tx")
        return build_transaction();
    if (mode == "sign" && argc > 2) {
        // FILL is cut to one byte, so 1 and 257 name the same key, which is also the payer of the
        // tx mode.
        const Keypair signer = seeded(static_cast<uint8_t>(std::stoi(argv[2])));
        while (std::getline(std::cin, line)) {
            // Both branches must have one type, so the decoding failure is wrapped as a failed
            // Result and shares the error path below.
            auto wire = pelmor::crypto::base64_decode(line);
            auto transaction = wire ? VersionedTransaction::deserialize(wire.value())
                                    : pelmor::Result<VersionedTransaction>(pelmor::fail_text("not base64"));
            // A failure is an answer for its own line, not the end of the run: every input line
            // gets an output line, and the reader can match them by position.
            if (!transaction.ok()) {
                std::cout << "error: " << transaction.error().message << "\n";
                continue;
            }
            auto status = transaction.value().sign(signer);
            if (!status.ok())
                std::cout << "error: " << status.error().message << "\n";
            else
                std::cout << pelmor::crypto::base64_encode(transaction.value().serialize()) << "\n";
        }
        return 0;
    }
    std::cerr << "usage: pelmor_solana_oracle_tool ata|pda|tx|sign FILL\n";
    return 2;
}
