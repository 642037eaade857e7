/*
 * Builds the token transactions for creating a mint, minting more of it and changing its
 * authorities, and reads a mint's supply. The three writing operations share one path: decode the
 * signer from its secret, parse the addresses, assemble the instructions, then pass them to
 * `sign_and_send`. `TRY` returns the first failure to the caller, so bad input ends an operation
 * before anything is sent. Each operation sends a single transaction, whose instructions take
 * effect together or not at all.
 */
#include "domains/mint/net.h"

#include <span>
#include <vector>

#include "core/text.h"
#include "domains/wallet/signing.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

namespace pelmor::mint {
namespace {

// Absent or the empty text gives none; anything else must parse unchanged.
Result<std::optional<solana::Pubkey>> parse_optional_pubkey_field(std::string_view label,
                                                                  const std::optional<std::string>& text) {
    // Just the empty text counts as absent. A text of blanks goes on to the parser, and callers
    // supply their own default for none.
    if (!text || text->empty())
        return std::optional<solana::Pubkey>();
    return std::optional<solana::Pubkey>(TRY(solana::Pubkey::parse_labelled(label, *text)));
}

// The mint operations' texts: "sign: " where the other commands say "sign tx: ".
constexpr solana::SendTexts MINT_SEND_TEXTS{solana::BLOCKHASH_PREFIX, "sign: ", solana::SEND_PREFIX};

}  // namespace

// Puts the field's name in front of the decoder's message, so the three writing operations report
// a bad secret in the same words.
Result<solana::Keypair> signer_from_base58_secret(std::string_view base58_secret) {
    auto keypair = wallet::keypair_from_secret(base58_secret);
    if (!keypair)
        return fail_text("base58_secret is not a base58 Solana keypair: " + keypair.error().message);
    return std::move(keypair).value();
}

Result<CreatedMint> create_mint_with_supply(const solana::RpcClient& client, CreateMintInput input,
                                            const solana::SendHooks& hooks) {
    const solana::Keypair signer = TRY(signer_from_base58_secret(input.base58_secret.view()));
    // The new mint's address is the public half of a fresh key pair. The private half is needed
    // for this one transaction and is not part of the result; later control lies with the
    // authorities.
    const solana::Keypair mint = solana::Keypair::generate();
    const solana::Pubkey recipient =
        TRY(parse_optional_pubkey_field("recipient", input.recipient_owner)).value_or(signer.pubkey());
    const solana::Pubkey& program = solana::token_program_id(input.program);
    const std::optional<solana::Pubkey> freeze_authority =
        TRY(parse_optional_pubkey_field("freeze_authority", input.freeze_authority));

    // An account must hold a minimum balance for its size to be rent-exempt. The size asked about
    // here must be the one passed to `create_account` below.
    auto rent = client.get_minimum_balance_for_rent_exemption(solana::token::MINT_SIZE);
    if (!rent)
        return fail_text(std::string(RENT_PREFIX) + rent.error().message);

    // Order matters: the account must exist and belong to the token program before it can be
    // initialized. The signer becomes the mint authority, which lets it sign the minting step
    // below.
    std::vector<solana::Instruction> instructions = {
        solana::system::create_account(signer.pubkey(), mint.pubkey(), rent.value(), solana::token::MINT_SIZE, program),
        solana::token::initialize_mint2(program, mint.pubkey(), input.decimals, signer.pubkey(), freeze_authority),
    };
    std::optional<solana::Pubkey> recipient_ata;
    // Absent and zero are treated alike, leaving a transaction of two instructions. The amount is
    // in raw units: 1500000 with 6 decimals is 1.5 tokens.
    if (input.initial_supply.value_or(0) > 0) {
        // The account cannot exist yet for a new mint, but the idempotent form costs nothing.
        recipient_ata = solana::associated_token::address(recipient, mint.pubkey(), program);
        instructions.push_back(
            solana::associated_token::create_idempotent(signer.pubkey(), *recipient_ata, recipient, mint.pubkey(), program));
        // The checked form fails if its decimals differ from the mint's, so it repeats the value
        // used to initialize it.
        instructions.push_back(solana::token::mint_to_checked(program, mint.pubkey(), *recipient_ata, signer.pubkey(),
                                                              *input.initial_supply, input.decimals));
    }
    // The mint's key signs as well, because creating an account at an address requires that
    // address's signature.
    const solana::Keypair* signers[] = {&signer, &mint};
    const std::string signature =
        TRY(solana::sign_and_send(client, instructions, signers, MINT_SEND_TEXTS, hooks)).to_base58();

    CreatedMint created;
    created.result.sig_create = signature;
    // Creating and minting share one transaction, so both fields carry the same signature. Without
    // an initial supply, the minting signature and the token account stay empty.
    if (recipient_ata) {
        created.result.sig_mint_to = signature;
        created.result.recipient_ata = recipient_ata->to_base58();
    }
    created.result.mint = mint.pubkey().to_base58();
    created.result.program = program.to_base58();
    // This is the owner's address, not the token account, and it is filled in even when nothing
    // was minted.
    created.recipient = recipient.to_base58();
    return created;
}

Result<MintToExistingResult> mint_to_existing(const solana::RpcClient& client, MintToExistingInput input,
                                              const solana::SendHooks& hooks) {
    // Refused before the secret is decoded, so a zero amount is reported even if other fields are
    // wrong too.
    if (input.amount == 0)
        return fail_text("amount must be > 0");
    const solana::Keypair signer = TRY(signer_from_base58_secret(input.base58_secret.view()));
    const solana::Pubkey mint = TRY(solana::Pubkey::parse_labelled("mint", trim_unicode(input.mint)));
    const solana::Pubkey recipient =
        TRY(parse_optional_pubkey_field("recipient_owner", input.recipient_owner)).value_or(signer.pubkey());
    const solana::Pubkey& program = solana::token_program_id(input.program);
    const solana::Pubkey recipient_ata = solana::associated_token::address(recipient, mint, program);
    // The token account comes first because minting needs it to exist; the idempotent form
    // succeeds when it already does. With decimals given, the network checks them against the
    // mint; without them, the amount is taken as raw units unchecked.
    const solana::Instruction instructions[] = {
        solana::associated_token::create_idempotent(signer.pubkey(), recipient_ata, recipient, mint, program),
        input.decimals ? solana::token::mint_to_checked(program, mint, recipient_ata, signer.pubkey(), input.amount,
                                                        *input.decimals)
                       : solana::token::mint_to(program, mint, recipient_ata, signer.pubkey(), input.amount),
    };
    const solana::Keypair* signers[] = {&signer};
    const solana::Signature signature =
        TRY(solana::sign_and_send(client, instructions, signers, MINT_SEND_TEXTS, hooks));
    return MintToExistingResult{signature.to_base58(), recipient_ata.to_base58()};
}

Status<Error> set_mint_authority(const solana::RpcClient& client, SetMintAuthorityInput input,
                                 const solana::SendHooks& hooks) {
    const solana::Keypair signer = TRY(signer_from_base58_secret(input.base58_secret.view()));
    const solana::Pubkey mint = TRY(solana::Pubkey::parse_labelled("mint", trim_unicode(input.mint)));
    solana::token::AuthorityType type;
    // The two names are matched exactly, so "Mint" is refused.
    if (input.authority_type == "mint")
        type = solana::token::AuthorityType::MintTokens;
    else if (input.authority_type == "freeze")
        type = solana::token::AuthorityType::FreezeAccount;
    else
        return fail_text("invalid authority_type " + shown_value(input.authority_type, Quote::Backtick));
    // Left empty for an absent or blank text, which tells the token program to remove the
    // authority; once removed, it cannot be set again. Any other text is parsed without trimming.
    std::optional<solana::Pubkey> new_authority;
    if (input.new_authority && !is_blank(*input.new_authority))
        new_authority = TRY(solana::Pubkey::parse_labelled("new_authority", *input.new_authority));
    const solana::Pubkey& program = solana::token_program_id(input.program);
    const solana::Instruction instruction =
        solana::token::set_authority(program, mint, type, new_authority, signer.pubkey());
    const solana::Keypair* signers[] = {&signer};
    // The signature is dropped because this operation reports just success or failure.
    TRY(solana::sign_and_send(client, std::span(&instruction, 1), signers, MINT_SEND_TEXTS, hooks));
    return {};
}

// The prefix tells a failed request apart from the errors about the address itself.
Result<solana::TokenAmount> fetch_token_supply(const solana::RpcClient& client, const solana::Pubkey& mint) {
    auto supply = client.get_token_supply(mint);
    if (!supply)
        return fail_text(std::string(TOKEN_SUPPLY_PREFIX) + supply.error().message);
    return std::move(supply).value();
}

}  // namespace pelmor::mint
