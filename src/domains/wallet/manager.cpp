/*
 * Turns a request to add a wallet into checked key material and a record, then hands both to the
 * statements in `db`. A derived wallet takes its index from the paths already stored for the box
 * and its key from the box's phrase, an imported one is rebuilt from its secret, and a watched one
 * only has its public key parsed. In each case the insert is the last step that can fail, so a
 * refused input has written nothing. The functions keep no state between calls: the next index is
 * worked out anew from the stored paths.
 */
#include "domains/wallet/manager.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/text.h"
#include "core/warning.h"
#include "domains/keys/derivation.h"
#include "domains/wallet/db.h"
#include "platform/crypto/base58.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/uuid.h"
#include "platform/solana/pubkey.h"

namespace pelmor::wallet {
namespace {

// The largest index that the casts to uint32_t in `derive` keep intact; 4294967296 would turn into
// 0 and yield the key of the first account.
constexpr uint64_t MAX_ACCOUNT_INDEX = 0xFFFFFFFFull;

// The index sits at a different level in each scheme: index 4 gives "m/44'/60'/0'/0/4" for EVM,
// where it comes last and is not hardened, and "m/44'/501'/4'/0'" for Solana, where it is hardened
// and a fixed level follows. The text is stored with the wallet and read back by
// `next_account_index`, so a new shape must also be readable by `keys::derivation_index_of_path`.
std::string derivation_path_for(WalletKeyScheme scheme, uint64_t index) {
    std::string number = std::to_string(index);
    if (scheme == WalletKeyScheme::EvmSecp256k1)
        return "m/44'/60'/0'/0/" + number;
    return "m/44'/501'/" + number + "'/0'";
}

Result<keys::DerivedKey, WalletError> derive(WalletKeyScheme scheme, std::string_view phrase, uint64_t index) {
    if (index > MAX_ACCOUNT_INDEX) {
        // Only a box whose stored paths already reach the largest uint32_t index gets here.
        return fail(WalletError::internal("account index " + std::to_string(index) +
                                          " is out of range (must be below 2147483648)"));
    }
    auto derived = scheme == WalletKeyScheme::EvmSecp256k1
                       ? keys::derive_evm_key(phrase, static_cast<uint32_t>(index))
                       : keys::derive_solana_keypair(phrase, static_cast<uint32_t>(index));
    if (!derived)
        return fail(WalletError::internal(derived.error().display()));
    return std::move(derived).value();
}

}  // namespace

// Takes the maximum and not the number of paths, so gaps are never filled: indexes 0, 2 and 5 give
// 6. A path without a readable index is passed over, and if none has one the answer is 0.
uint64_t next_account_index(const std::vector<std::string>& derivation_paths) {
    std::optional<uint32_t> largest;
    for (const std::string& path : derivation_paths) {
        if (auto index = keys::derivation_index_of_path(path))
            largest = std::max(largest.value_or(0), *index);
    }
    // Widened before the addition: at the largest uint32_t the sum would otherwise wrap to 0, and
    // the range check in `derive` would not notice it.
    return largest ? static_cast<uint64_t>(*largest) + 1 : 0;
}

Result<WalletRecord, WalletError> create_derived_wallet(sqlite::Connection& connection, std::string_view box_id,
                                                       std::string_view title, std::string_view description,
                                                       WalletKeyScheme scheme) {
    uint64_t index = next_account_index(TRY(db::derivation_paths_of_box(connection, box_id)));
    std::string path = derivation_path_for(scheme, index);
    // TRY returns a failed read to the caller, while an empty optional means that the box has no
    // phrase. Checking this before the insert is why an unknown box is reported as a missing vault
    // and not as a broken foreign key.
    auto phrase = TRY(db::seed_phrase_of_box(connection, box_id));
    if (!phrase)
        return fail(WalletError::wallet_not_found("no wallet_box_vault for box_id=" + shown_value(box_id)));
    keys::DerivedKey key = TRY(derive(scheme, phrase->view(), index));

    WalletRecord record{crypto::uuid_v4_text(), std::string(box_id), std::move(key.public_key), scheme,
                        std::string(title), std::string(description)};
    // The vault row shares the wallet's id.
    TRY(db::insert_wallet_with_vault(connection, record, record.id, path, key.secret_key));
    return record;
}

Result<WalletRecord, WalletError> import_wallet_with_secret(sqlite::Connection& connection, std::string_view box_id,
                                                           std::string_view title, std::string_view description,
                                                           std::string_view base58_secret) {
    std::string_view trimmed = trim_unicode(base58_secret);
    if (trimmed.empty())
        return fail(WalletError::internal("secret must not be empty"));
    // The size limit lets the decoder refuse an overlong text as TooLong. The exact length is then
    // not known, so that case has its own message, "got more than 64", ahead of the general
    // decoding error.
    auto decoded = crypto::base58_decode_secret(trimmed, crypto::ed25519::KEYPAIR_SIZE);
    if (!decoded && decoded.error().kind == crypto::Base58Error::Kind::TooLong)
        return fail(WalletError::internal("invalid secret length: expected 32 or 64 bytes after base58, got more than " +
                                          std::to_string(crypto::ed25519::KEYPAIR_SIZE)));
    if (!decoded)
        return fail(WalletError::internal("base58 decode failed: " + decoded.error().display()));
    // This check must come before the seed is taken below: `first<SEED_SIZE>()` needs at least 32
    // bytes to be there.
    if (decoded->size() != 32 && decoded->size() != 64)
        return fail(WalletError::internal("invalid secret length: expected 32 or 64 bytes after base58, got " +
                                          std::to_string(decoded->size())));

    // Only the first 32 bytes count: the public half of a 64-byte keypair is always recomputed.
    std::array<uint8_t, crypto::ed25519::PUBLIC_KEY_SIZE> public_key{};
    // Holds the seed and the recomputed public half, 64 bytes in all. Its base58 text is what gets
    // stored, so a 32-byte secret and a 64-byte keypair with the same seed end up as the same
    // vault text.
    crypto::SecretBytes keypair(crypto::ed25519::KEYPAIR_SIZE);
    if (!crypto::ed25519::keypair_from_seed(public_key, keypair.span().first<crypto::ed25519::KEYPAIR_SIZE>(),
                                            decoded->span().first<crypto::ed25519::SEED_SIZE>()))
        return fail(WalletError::internal("ed25519 key generation failed"));
    crypto::SecretString secret_text = crypto::base58_encode_secret(keypair.span());

    WalletRecord record;
    record.id = crypto::uuid_v4_text();
    // Unlike a derived wallet, an imported one gets a vault row with an id of its own, so a vault
    // must be looked up by its wallet id.
    std::string vault_id = crypto::uuid_v4_text();
    record.box_id = std::string(box_id);
    record.public_key = crypto::base58_encode(public_key);
    record.key_scheme = WalletKeyScheme::SolanaEd25519;
    record.title = std::string(title);
    record.description = std::string(description);
    TRY(db::insert_wallet_with_vault(connection, record, vault_id, "imported", secret_text));
    return record;
}

Result<WalletRecord, WalletError> create_watch_only_wallet(sqlite::Connection& connection, std::string_view box_id,
                                                          std::string_view title, std::string_view description,
                                                          std::string_view public_key) {
    std::string_view trimmed = trim_unicode(public_key);
    if (trimmed.empty())
        return fail(WalletError::internal("public_key must not be empty"));
    // The record takes its text from the parsed key and not from the input, so what is stored is
    // the parser's own base58 form.
    auto parsed = solana::Pubkey::parse(trimmed);
    if (!parsed)
        return fail(WalletError::internal("invalid public key: " + parsed.error().display()));

    WalletRecord record{crypto::uuid_v4_text(),  std::string(box_id),  parsed->to_base58(),
                        WalletKeyScheme::SolanaEd25519, std::string(title), std::string(description)};
    TRY(db::insert_wallet(connection, record));
    return record;
}

Status<WalletError> save_wallet(sqlite::Connection& connection, std::string_view id, std::string_view title,
                                std::string_view description) {
    // Zero updated rows is the only sign that the id is unknown, since the statement itself
    // succeeds. Saving the values a wallet already has still counts its row and is a success.
    if (TRY(db::update_wallet(connection, id, title, description)) == 0)
        return fail(WalletError::wallet_not_found(shown_value(id)));
    return {};
}

Status<WalletError> delete_wallet(sqlite::Connection& connection, std::string_view id) {
    if (TRY(db::delete_wallet(connection, id)) == 0)
        return fail(WalletError::wallet_not_found(shown_value(id)));
    return {};
}

// An empty list says that no other box holds the keys, while no list at all says that this is
// unknown. One failed read therefore drops what the earlier keys found, so a partial list cannot
// pass for a full one. A key given twice lists its wallets twice.
std::optional<std::vector<WalletWithBox>> wallets_of_keys_in_other_boxes(sqlite::Connection& connection,
                                                                          const std::vector<std::string>& public_keys,
                                                                          std::string_view box_id) {
    std::vector<WalletWithBox> found;
    for (const std::string& key : public_keys) {
        auto wallets = db::list_of_key_in_other_boxes(connection, key, box_id);
        if (!wallets) {
            warn("the wallets of other boxes holding the new keys could not be read: " + wallets.error().display());
            return std::nullopt;
        }
        std::move(wallets->begin(), wallets->end(), std::back_inserter(found));
    }
    return found;
}

}  // namespace pelmor::wallet
