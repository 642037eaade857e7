/*
 * Turns token-account requests into signed Solana transactions and records their effect once they
 * are confirmed. Creating and freezing follow one path: parse the keys, learn the mint's token
 * program, build a single instruction, send it, then take a connection and write through the
 * manager. Keys come first so that bad text costs no network request, and the write comes last so
 * that a failed send leaves the table as it was. Errors of the Solana layer become `AccountError`
 * on the way. `raw_transfer_amount` is separate arithmetic that touches neither node nor database.
 */
#include "domains/account/net.h"

#include <cmath>
#include <ostream>

#include "core/raw_amount.h"
#include "core/text.h"
#include "domains/account/errors.h"
#include "domains/account/manager.h"
#include "domains/account/sync.h"
#include "domains/wallet/signing.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

namespace pelmor::account {

Result<solana::Pubkey, AccountError> parse_pubkey_field(std::string_view field, std::string_view text) {
    auto key = solana::Pubkey::parse_labelled(field, trim_unicode(text));
    if (!key)
        return fail(AccountError::internal(key.error().message));
    return key.value();
}

Result<solana::Pubkey, AccountError> token_program_of_mint(const solana::RpcClient& client, const solana::Pubkey& mint) {
    auto account = client.get_account_info(mint);
    if (!account)
        return fail(AccountError::internal(std::string(MINT_INFO_PREFIX) + account.error().message));
    // A read can succeed and still find nothing at the address; that is a failure here too, under
    // the same prefix.
    if (!account.value())
        return fail(AccountError::internal(std::string(MINT_INFO_PREFIX) + "AccountNotFound: pubkey=" + mint.to_base58()));
    const solana::Pubkey& owner = account.value()->owner;
    // Any address can be given as a mint. An ordinary wallet's address, for one, is owned by the
    // system program and is refused here, before its owner could be used as the program of an
    // instruction.
    if (owner == solana::spl_token_program_id() || owner == solana::token_2022_program_id())
        return owner;
    return fail(AccountError::internal("mint owner " + owner.to_base58() + " ist kein SPL Token Programm"));
}

Result<solana::Keypair, AccountError> keypair_from_secret(std::string_view secret_key) {
    // The `wallet::` qualifier matters: without it this function would call itself.
    auto keypair = wallet::keypair_from_secret(secret_key);
    if (!keypair)
        return fail(AccountError::internal("secret key is not a base58 Solana keypair: " + keypair.error().message));
    return std::move(keypair).value();
}

Result<solana::Signature, AccountError> sign_and_send(const solana::RpcClient& client,
                                                       std::span<const solana::Instruction> instructions,
                                                       const solana::Keypair& signer, const solana::SendHooks& hooks) {
    const solana::Keypair* signers[] = {&signer};
    auto signature = solana::sign_and_send(client, instructions, signers, solana::SendTexts{}, hooks);
    if (!signature) {
        // The outcome travels beside the text, so a caller can tell a transaction of unknown fate
        // without parsing the message.
        solana::SendError error = std::move(signature).error();
        return fail(AccountError::send_failed(std::move(error.message), error.outcome));
    }
    return signature.value();
}

command::OrderedJson to_json(const CreateAtaResult& result) {
    command::OrderedJson json = command::OrderedJson::object();
    json["signature"] = result.signature;
    json["ata"] = result.ata;
    json["owner"] = result.owner;
    json["mint"] = result.mint;
    json["program"] = result.program;
    return json;
}

Result<CreateAtaResult, AccountError> create_ata_for_owner(const solana::RpcClient& client,
                                                           const sqlite::ConnectionSource& connections,
                                                           const CreateAtaRequest& request,
                                                           const solana::SendHooks& hooks) {
    const solana::Keypair payer = TRY(keypair_from_secret(request.secret_key));
    const solana::Pubkey owner = TRY(parse_pubkey_field("owner", request.owner));
    const solana::Pubkey mint = TRY(parse_pubkey_field("mint", request.mint));

    // Held as a result instead of going through `TRY`, because a failure may still be replaced
    // below. Once past the block `program` holds a value on either path, which the `value()` calls
    // rely on.
    auto program = token_program_of_mint(client, mint);
    if (!program) {
        // The caller's choice stands in only when it made one; otherwise the lookup's error holds.
        if (!request.program)
            return std::move(program).take_failure();
        program = solana::token_program_id(request.program);
    }
    // The address is derived from the program as well as from owner and mint: the same pair has
    // one address under the classic program and another under Token-2022. The program must
    // therefore be settled first.
    const solana::Pubkey ata = solana::associated_token::address(owner, mint, program.value());
    // The idempotent form succeeds when the account already exists, so the command can be
    // repeated.
    const solana::Instruction instruction =
        solana::associated_token::create_idempotent(payer.pubkey(), ata, owner, mint, program.value());
    const solana::Signature signature = TRY(sign_and_send(client, std::span(&instruction, 1), payer, hooks));

    CreateAtaResult result{signature.to_base58(), ata.to_base58(), owner.to_base58(), mint.to_base58(),
                           program.value().to_base58()};
    // An error from here on comes after the account was created on the chain, and the signature is
    // not returned with it.
    const sqlite::SharedConnection connection = TRY(connections());
    TRY(upsert_account_for_owner_pubkey(*connection, request.owner,
                                        AccountUpsert{.ata_address = result.ata,
                                                      .mint_address = result.mint,
                                                      .program = result.program,
                                                      .raw_balance = 0,
                                                      .decimals = 0,
                                                      .is_frozen = false,
                                                      .origin = ORIGIN_LOCAL_CREATE}));
    return result;
}

Result<std::string, AccountError> set_token_account_frozen(const solana::RpcClient& client,
                                                          const sqlite::ConnectionSource& connections,
                                                          const FreezeRequest& request, const solana::SendHooks& hooks) {
    const solana::Keypair authority = TRY(keypair_from_secret(request.secret_key));
    const solana::Pubkey account = TRY(parse_pubkey_field("token_account", request.token_account));
    const solana::Pubkey mint = TRY(parse_pubkey_field("mint", request.mint));
    // A freeze request carries no program text to fall back on, so a failed lookup ends the work
    // before anything is sent.
    const solana::Pubkey program = TRY(token_program_of_mint(client, mint));
    const solana::Instruction instruction =
        request.action == FreezeAction::Freeze ? solana::token::freeze_account(program, account, mint, authority.pubkey())
                       : solana::token::thaw_account(program, account, mint, authority.pubkey());
    const solana::Signature signature = TRY(sign_and_send(client, std::span(&instruction, 1), authority, hooks));
    const sqlite::SharedConnection connection = TRY(connections());
    // The flag is taken from the action requested, not read back from the node; the confirmed
    // transaction is what makes it true.
    TRY(set_account_frozen_flag(*connection, request.token_account, request.action == FreezeAction::Freeze));
    return signature.to_base58();
}

Result<uint64_t, AccountError> raw_transfer_amount(double amount_ui, uint8_t decimals) {
    // Zero, negative, infinite and NaN amounts all share this text.
    if (!std::isfinite(amount_ui) || !(amount_ui > 0))
        return fail(AccountError::internal("amount_ui must be > 0"));
    // 10^19 still fits in 64 unsigned bits and 10^20 does not, so 19 is the highest count
    // accepted.
    if (decimals >= 20)
        return fail(AccountError::internal("decimals too large"));
    // This floating-point product serves the range checks alone; the value returned comes from
    // `exact_raw_amount`. An amount of 1e300 at 19 decimals overflows to infinity and is refused
    // here.
    const double product = amount_ui * std::pow(10.0, decimals);
    if (!std::isfinite(product) || !(product > 0))
        return fail(AccountError::internal("computed raw amount invalid"));
    // A double holds 2^64 exactly but not 2^64 - 1. A product equal to the limit is let through,
    // since rounding may have lifted a smaller amount to it, and the exact conversion decides.
    constexpr double TWO_TO_64 = 18446744073709551616.0;
    if (product > TWO_TO_64)
        return fail(AccountError::internal("amount out of range"));
    // A product below one half would once have been sent as a transfer of nothing.
    if (std::round(product) < 1)
        return fail(AccountError::internal("computed raw amount invalid"));
    // The amount sent is the amount typed: a digit below the token's smallest unit is refused,
    // never rounded away.
    auto raw = exact_raw_amount(amount_ui, decimals);
    if (!raw && raw.error() == RawAmountRefusal::OutOfRange)
        return fail(AccountError::internal("amount out of range"));
    if (!raw && raw.error() == RawAmountRefusal::NotHeldApart)
        return fail(AccountError::internal("amount_ui " + shortest_decimal(amount_ui) + " at decimals " +
                                           std::to_string(decimals) +
                                           " has more digits than a number holds exactly: the amount sent could "
                                           "differ from the one written"));
    // Takes every refusal not named above, so a new kind of `RawAmountRefusal` would get this text
    // unless it is tested earlier. For example, 1.2345678 at 6 decimals gives 1234567.8 units: it
    // passes the range checks and is refused here.
    if (!raw)
        return fail(AccountError::internal("amount_ui " + shortest_decimal(amount_ui) +
                                           " has more fraction digits than decimals " + std::to_string(decimals)));
    return raw.value();
}

}  // namespace pelmor::account
