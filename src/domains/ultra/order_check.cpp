#include "domains/ultra/order_check.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <map>

#include "core/text.h"
#include "platform/crypto/hash.h"
#include "platform/solana/instruction.h"

namespace pelmor::ultra {
namespace {

using solana::AccountInfo;
using solana::Pubkey;

constexpr uint64_t LAMPORTS_PER_SIGNATURE = 5'000;
constexpr uint64_t MAX_COMPUTE_UNIT_LIMIT = 1'400'000;
constexpr uint64_t MICRO_LAMPORTS_PER_LAMPORT = 1'000'000;
// The runtime's default unit limit, per instruction, of an ordinary and of a built-in program.
constexpr uint64_t INSTRUCTION_UNITS = 200'000;
constexpr uint64_t BUILTIN_INSTRUCTION_UNITS = 3'000;

// The address lookup table program's account: a 56-byte header (type 1 for a table), then the
// addresses, 32 bytes each.
constexpr size_t LOOKUP_TABLE_HEADER_SIZE = 56;
constexpr uint32_t LOOKUP_TABLE_TYPE = 1;

// Token accounts: the classic program's 165 bytes; Token-2022 may add extensions after the
// account-type byte (2 for an account). 355 bytes is a multisig of either program.
constexpr size_t TOKEN_ACCOUNT_SIZE = solana::token::ACCOUNT_SIZE;
constexpr size_t MULTISIG_SIZE = 355;
constexpr uint8_t ACCOUNT_TYPE_ACCOUNT = 2;

Pubkey constant_key(std::string_view text) { return Pubkey::parse(text).value(); }

const Pubkey& compute_budget_program_id() {
    static const Pubkey s_id = constant_key("ComputeBudget111111111111111111111111111111");
    return s_id;
}

// The programs whose instructions check signatures of their own, each counted in the fee; the
// first byte of their data is the number of signatures.
bool is_signature_precompile(const Pubkey& program) {
    static const Pubkey s_ids[] = {
        constant_key("Ed25519SigVerify111111111111111111111111111"),
        constant_key("KeccakSecp256k11111111111111111111111111111"),
        constant_key("Secp256r1SigVerify1111111111111111111111111"),
    };
    return std::ranges::find(s_ids, program) != std::end(s_ids);
}

// The programs whose instructions the runtime's default unit limit counts as built-in (3,000
// units each). Built-ins that are moving to ordinary programs (stake, config, lookup tables) and
// programs not known here count 200,000: the larger allowance errs towards refusing less, never
// towards a fee the wallet could not see, as the ceiling on the priority fee bounds it.
bool is_builtin_program(const Pubkey& program) {
    static const Pubkey s_ids[] = {
        solana::system_program_id(),
        compute_budget_program_id(),
        constant_key("Vote111111111111111111111111111111111111111"),
        constant_key("BPFLoader1111111111111111111111111111111111"),
        constant_key("BPFLoader2111111111111111111111111111111111"),
        constant_key("BPFLoaderUpgradeab1e11111111111111111111111"),
        constant_key("LoaderV411111111111111111111111111111111111"),
        constant_key("Ed25519SigVerify111111111111111111111111111"),
        constant_key("KeccakSecp256k11111111111111111111111111111"),
    };
    return std::ranges::find(s_ids, program) != std::end(s_ids);
}

uint32_t read_u32_le(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint64_t read_u64_le(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint64_t>(read_u32_le(bytes, at)) | static_cast<uint64_t>(read_u32_le(bytes, at + 4)) << 32;
}

Pubkey read_key(std::span<const uint8_t> bytes, size_t at) {
    return Pubkey::from_bytes(std::span<const uint8_t, 32>(bytes.subspan(at, 32)));
}

// A token program's COption<Pubkey>: a 4-byte tag (0 none, 1 some) and 32 bytes.
std::optional<std::optional<Pubkey>> read_optional_key(std::span<const uint8_t> bytes, size_t at) {
    const uint32_t tag = read_u32_le(bytes, at);
    if (tag > 1)
        return std::nullopt;
    return tag == 1 ? std::optional<Pubkey>(read_key(bytes, at + 4)) : std::optional<Pubkey>();
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturate(unsigned __int128 value) {
    return value > std::numeric_limits<uint64_t>::max() ? std::numeric_limits<uint64_t>::max()
                                                        : static_cast<uint64_t>(value);
}

std::string decimal(__int128 value) {
    if (value == 0)
        return "0";
    const bool negative = value < 0;
    unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1
                                           : static_cast<unsigned __int128>(value);
    std::string digits;
    while (magnitude > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Token-2022 extension types that a mint may carry and that its accounts then need, with the
// account extension and the length of its value: the transfer fee's withheld amount, the markers
// of non-transferable, hooked and pausable mints. Every associated account is of immutable owner.
constexpr uint16_t EXTENSION_TRANSFER_FEE_CONFIG = 1;
constexpr uint16_t EXTENSION_TRANSFER_FEE_AMOUNT = 2;
constexpr uint16_t EXTENSION_IMMUTABLE_OWNER = 7;
constexpr uint16_t EXTENSION_NON_TRANSFERABLE = 9;
constexpr uint16_t EXTENSION_NON_TRANSFERABLE_ACCOUNT = 13;
constexpr uint16_t EXTENSION_TRANSFER_HOOK = 14;
constexpr uint16_t EXTENSION_TRANSFER_HOOK_ACCOUNT = 15;
constexpr uint16_t EXTENSION_PAUSABLE = 26;
constexpr uint16_t EXTENSION_PAUSABLE_ACCOUNT = 27;
constexpr uint8_t ACCOUNT_TYPE_MINT = 1;
constexpr size_t EXTENSION_HEADER_SIZE = 4;  // a u16 type and a u16 length

struct Extension {
    uint16_t type = 0;
    size_t value_at = 0;
    size_t length = 0;
};

// The extensions after a Token-2022 account's or mint's account-type byte; none when the data
// holds no type byte, and none at all when an entry runs past the end (the program refuses such
// data, so no balance of it can move either).
std::vector<Extension> read_extensions(std::span<const uint8_t> data) {
    std::vector<Extension> extensions;
    size_t at = TOKEN_ACCOUNT_SIZE + 1;
    while (at + EXTENSION_HEADER_SIZE <= data.size()) {
        const uint16_t type = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        const size_t length = static_cast<size_t>(data[at + 2] | data[at + 3] << 8);
        // Zeroes after the last entry: the rest of the account is unused.
        if (type == 0)
            break;
        if (at + EXTENSION_HEADER_SIZE + length > data.size())
            return {};
        extensions.push_back({type, at + EXTENSION_HEADER_SIZE, length});
        at += EXTENSION_HEADER_SIZE + length;
    }
    return extensions;
}

std::optional<size_t> account_extension_length(uint16_t type) {
    switch (type) {
    case EXTENSION_TRANSFER_FEE_AMOUNT: return 8;
    case EXTENSION_IMMUTABLE_OWNER:
    case EXTENSION_NON_TRANSFERABLE_ACCOUNT:
    case EXTENSION_PAUSABLE_ACCOUNT: return 0;
    case EXTENSION_TRANSFER_HOOK_ACCOUNT: return 1;
    default: return std::nullopt;
    }
}

std::optional<uint16_t> required_account_extension(uint16_t mint_extension) {
    switch (mint_extension) {
    case EXTENSION_TRANSFER_FEE_CONFIG: return EXTENSION_TRANSFER_FEE_AMOUNT;
    case EXTENSION_NON_TRANSFERABLE: return EXTENSION_NON_TRANSFERABLE_ACCOUNT;
    case EXTENSION_TRANSFER_HOOK: return EXTENSION_TRANSFER_HOOK_ACCOUNT;
    case EXTENSION_PAUSABLE: return EXTENSION_PAUSABLE_ACCOUNT;
    default: return std::nullopt;
    }
}

// Read only of a token account's data: at least TOKEN_ACCOUNT_SIZE bytes.
std::array<uint8_t, 32> token_rest_digest(std::span<const uint8_t> data) {
    std::vector<uint8_t> rest(data.begin(), data.end());
    rest.resize(std::max(rest.size(), TOKEN_ACCOUNT_SIZE));
    // The balance, and the state byte: whether the account is frozen is judged on its own.
    std::fill_n(rest.begin() + 64, 8, uint8_t{0});
    rest[108] = 0;
    if (rest.size() > TOKEN_ACCOUNT_SIZE)
        for (const Extension& extension : read_extensions(data))
            if (extension.type == EXTENSION_TRANSFER_FEE_AMOUNT)
                std::fill_n(rest.begin() + static_cast<ptrdiff_t>(extension.value_at), extension.length, uint8_t{0});
    std::array<uint8_t, 32> digest{};
    crypto::sha256(digest, rest);
    return digest;
}

std::string shown_lamports(__int128 value) { return decimal(value) + " lamports"; }
std::string shown_tokens(__int128 value, const Pubkey& mint) {
    return decimal(value) + " of the mint " + mint.to_base58();
}

using Controlled = ControlledKeys;

// Lamports of a token account beyond the wrapped SOL it holds: its rent, and whatever else was
// put into it.
uint64_t rent_held(const AccountState& state) {
    return state.token && state.token->is_native ? state.lamports - std::min(state.lamports, state.token->amount)
                                                 : state.lamports;
}

// What the wallet may count of a controlled token account before the transaction: its balance
// less what a delegate of another key may spend of it (that key could take it without the
// wallet). After the transaction a changed account must be clean, so all of it counts.
__int128 counted_before(const Controlled& controlled, const TokenAccountState& token) {
    const uint64_t lent = token.delegate && !controlled.holds(*token.delegate) ? token.delegated_amount : 0;
    return token.amount - std::min(token.amount, lent);
}

// The wallet's SOL and tokens as a transaction moves them, and the rent it owes and may spend.
struct Ledger {
    __int128 lamports = 0;
    std::map<Pubkey, __int128> tokens;
    // Rent taken out of token accounts the wallet controlled, which must come back to it, and the
    // first such account.
    __int128 rent_owed = 0;
    std::optional<Pubkey> owing_account;
    // Rent the wallet put into token accounts made for it, by mint.
    std::map<Pubkey, __int128> new_rent;
    // The token accounts that became the wallet's (made for it or handed to it), whose data is
    // compared with a standard account's once the amounts are known to be right.
    std::vector<const AccountChange*> became_wallets;

    void move(const TokenAccountState& token, __int128 delta) {
        if (token.is_native)
            lamports += delta;
        else
            tokens[token.mint] += delta;
    }
    void owe(const Pubkey& account, uint64_t rent) {
        if (rent == 0)
            return;
        rent_owed += rent;
        if (!owing_account)
            owing_account = account;
    }
};

// A controlled token account's state after the transaction changed or made it: the wallet's
// alone, as it was apart from its balance.
Status<Error> check_token_account(const Controlled& controlled, const AccountChange& change,
                                  const TokenAccountState* before) {
    const std::string account = change.address.to_base58();
    if (before && !controlled.token_account(change.after)) {
        const Pubkey& owner = change.after->token ? change.after->token->owner : change.after->owner;
        return fail_text("it hands the wallet's token account " + account + " to " + owner.to_base58());
    }
    const TokenAccountState& after = *change.after->token;
    if (before && after.owner != before->owner)
        return fail_text("it hands the wallet's token account " + account + " to " + after.owner.to_base58());
    // The owner holds every power over its account anyway: only another key's counts.
    const auto another = [&](const Pubkey& key) { return !controlled.holds(key) && key != after.owner; };
    if (after.delegate && another(*after.delegate))
        return fail_text("it lets " + after.delegate->to_base58() + " spend from the wallet's token account " + account);
    if (after.close_authority && another(*after.close_authority))
        return fail_text("it lets " + after.close_authority->to_base58() + " close the wallet's token account " +
                         account);
    if (after.frozen)
        return fail_text("it leaves the wallet's token account " + account + " frozen");
    if (before && change.before->token_rest_digest != change.after->token_rest_digest)
        return fail_text("it changes the wallet's token account " + account + " beyond its balance");
    return {};
}

// An account whose data names a controlled key, other than the wallet's own account and its token
// accounts: it may be written, never changed.
Status<Error> check_named_account(const Controlled& controlled, const AccountChange& change) {
    if (!change.before || !change.before->names || controlled.token_account(change.before))
        return {};
    if (change.after && change.after->same_as(*change.before))
        return {};
    const std::string whose = *change.before->names == controlled.wallet
                                  ? std::string("the wallet's key")
                                  : "the multisig " + change.before->names->to_base58() + " the wallet signs in";
    return fail_text("it changes the account " + change.address.to_base58() + ", whose data names " + whose);
}

// The wallet's own account: a program that owned it could take its SOL at any later time, and
// data in it leaves it unable to pay fees.
Status<Error> check_wallet_account(const AccountChange& own) {
    const Pubkey owner_before = own.before ? own.before->owner : solana::system_program_id();
    if (own.after && own.after->owner != owner_before)
        return fail_text("it hands the wallet's account to the program " + own.after->owner.to_base58());
    const uint64_t size_before = own.before ? own.before->data_size : 0;
    if (own.after && (own.after->data_size != size_before ||
                      (own.before && own.after->data_digest != own.before->data_digest)))
        return fail_text("it changes the data of the wallet's account");
    return {};
}

// Whether a token account that became the wallet's has the standard data of its mint's
// associated account apart from its balance: no other size (an extension added, or room for
// one), exactly the extensions the mint requires of its accounts and immutable owner (none that
// refuses deposits, such as a required memo or a CPI guard), no delegate or close authority, not
// frozen, and no transfer under way in its hook's marker.
Status<Error> check_standard_account(const AccountChange& change, const TokenAccountState& token,
                                     const StandardAccounts& standard) {
    const std::string account = change.address.to_base58();
    const auto found = standard.find(token.mint);
    if (found == standard.end())
        return fail_text("the mint " + token.mint.to_base58() + " of the wallet's new token account " + account +
                         " was not read");
    const StandardAccount& expected = found->second;
    const auto not_standard = [&](const std::string& what) {
        return fail_text("it makes the wallet's token account " + account + " " + what +
                         ", unlike a standard account of its mint");
    };
    if (change.after->data_size != expected.size)
        return not_standard("of " + std::to_string(change.after->data_size) + " bytes");
    if (token.delegate || token.close_authority || token.frozen)
        return not_standard("with a delegate, a close authority or a freeze");
    if (change.after->in_transfer)
        return not_standard("marked as in a transfer");
    std::set<uint16_t> extensions;
    for (const uint16_t type : change.after->extensions)
        if (!extensions.insert(type).second)
            return not_standard("with the extension " + std::to_string(type) + " twice");
    for (const uint16_t type : extensions)
        if (!expected.extensions.contains(type))
            return not_standard("with the extension " + std::to_string(type));
    if (extensions != expected.extensions)
        return not_standard("without the extensions its mint requires");
    return {};
}

// Who put lamports into each account by the transaction's own instructions.
using Payers = std::map<Pubkey, std::set<Pubkey>>;

// What one check knows beyond the changes: the controlled keys, the payers of accounts and the
// standard accounts of the mints.
struct Context {
    const Controlled& controlled;
    const Payers& payers;
    const StandardAccounts& standard;
};

// Enters one compared account into the ledger after checking what it may not do.
Status<Error> enter_change(const Context& context, const AccountChange& change, Ledger& ledger) {
    const Controlled& controlled = context.controlled;
    if (change.address == controlled.wallet) {
        TRY(check_wallet_account(change));
        ledger.lamports += __int128{change.after ? change.after->lamports : 0} -
                           __int128{change.before ? change.before->lamports : 0};
        return {};
    }
    TRY(check_named_account(controlled, change));
    if (change.before && change.after && change.after->same_as(*change.before))
        return {};
    const TokenAccountState* before = controlled.token_account(change.before);
    if (change.after && (before || controlled.token_account(change.after)))
        TRY(check_token_account(controlled, change, before));
    const TokenAccountState* after = controlled.token_account(change.after);

    if (before) {
        ledger.move(*before, -counted_before(controlled, *before));
        const uint64_t rent_after = after ? rent_held(*change.after) : 0;
        const uint64_t rent_before = rent_held(*change.before);
        if (rent_before > rent_after)
            ledger.owe(change.address, rent_before - rent_after);
    }
    if (after && after->owner == controlled.wallet) {
        ledger.move(*after, after->amount);
        if (!before)
            ledger.became_wallets.push_back(&change);
        // Only an account that did not exist before is made for the wallet, and its rent is the
        // wallet's spending only where the wallet alone paid into it (or a swap program made it,
        // which the transaction's own instructions do not show).
        const auto paid = context.payers.find(change.address);
        const bool wallet_paid = paid == context.payers.end() ||
                                 std::ranges::all_of(paid->second, [&](const Pubkey& payer) { return payer == controlled.wallet; });
        if (!change.before && wallet_paid)
            ledger.new_rent[after->mint] += rent_held(*change.after);
    } else if (after && before) {
        // A multisig's account: a loss counts, a gain does not, as the multisig may need other
        // signers to spend it, or let them spend it alone.
        ledger.move(*after, std::min<__int128>(after->amount, counted_before(controlled, *before)));
    }
    return {};
}

// The rent the wallet may spend on token accounts made for it: one standard account's of each of
// the input's wrapped SOL and the output mint, where it made one.
__int128 rent_allowed(const Trade& trade, const Ledger& ledger, const StandardAccounts& standard) {
    __int128 allowed = 0;
    std::set<Pubkey> mints{trade.output_mint};
    if (trade.input.mint == solana::native_mint_id())
        mints.insert(solana::native_mint_id());
    for (const Pubkey& mint : mints) {
        const auto spent = ledger.new_rent.find(mint);
        const auto found = standard.find(mint);
        if (spent != ledger.new_rent.end())
            allowed += std::min<__int128>(spent->second, found != standard.end() ? found->second.rent : 0);
    }
    return allowed;
}

// An account's state before and after, by address; none for an account that was not compared.
const AccountChange* change_of(std::span<const AccountChange> changes, const Pubkey& address) {
    const auto found = std::ranges::find(changes, address, &AccountChange::address);
    return found == changes.end() ? nullptr : &*found;
}

// Whether lamports or tokens sent to `account` reach the wallet: its own account, or a token
// account a controlled key owns before or after.
bool reaches_wallet(const Controlled& controlled, std::span<const AccountChange> changes, const Pubkey& account) {
    if (account == controlled.wallet)
        return true;
    const AccountChange* change = change_of(changes, account);
    return change && (controlled.token_account(change->before) || controlled.token_account(change->after));
}

// Whether what `account` holds when an instruction runs is the wallet's to decide: an account
// the transaction itself makes, or one that a key of the wallet's owns with no other key's
// delegate on it. Of any other, another key may take or add before the order lands.
bool held_by_wallet(const Controlled& controlled, std::span<const AccountChange> changes, const Pubkey& account) {
    const AccountChange* change = change_of(changes, account);
    if (!change || !change->before)
        return change != nullptr;
    const TokenAccountState* token = controlled.token_account(change->before);
    return token && controlled.holds(token->owner) && (!token->delegate || controlled.holds(*token->delegate));
}

std::string held_payment_text(const HeldPayment& payment) {
    const std::string source = payment.source.to_base58();
    switch (payment.kind) {
    case HeldPayment::Kind::Close:
        return "it closes the token account " + source + ", which the wallet does not control, into the wallet";
    case HeldPayment::Kind::ExcessLamports:
        return "it pays the wallet the excess lamports of " + source + ", which the wallet does not control";
    case HeldPayment::Kind::NestedAccount:
        return "it pays the wallet what the nested token account " + source + " holds";
    case HeldPayment::Kind::WithheldFees:
        return "it pays the wallet the fees withheld by the mint " + source;
    }
    return {};
}

// The rulings on what the built-in programs' instructions pay: amounts that reach the wallet
// only as they stand when the order lands, lamports of the wallet's token accounts that do not
// come back to it, and accounts the wallet pays for that it will not own.
Status<Error> check_instruction_effects(const Controlled& controlled, const InstructionEffects& effects,
                                        std::span<const AccountChange> changes) {
    for (const HeldPayment& payment : effects.held_payments) {
        const AccountChange* source = change_of(changes, payment.source);
        const bool wallets = source && controlled.token_account(source->before);
        // The wallet's own token account, closed or emptied of its excess: back to the wallet.
        if (wallets && payment.kind != HeldPayment::Kind::WithheldFees && payment.destination != controlled.wallet)
            return fail_text("it does not return the lamports of the wallet's token account " +
                             payment.source.to_base58() + " to the wallet");
        // What another key holds may be gone, or grown, before the aggregator sends the order:
        // the simulation cannot prove what the wallet receives of it.
        const bool fixed_in_advance = payment.kind != HeldPayment::Kind::WithheldFees &&
                                      payment.kind != HeldPayment::Kind::NestedAccount &&
                                      held_by_wallet(controlled, changes, payment.source);
        if (!fixed_in_advance && reaches_wallet(controlled, changes, payment.destination))
            return fail_text(held_payment_text(payment));
    }
    for (const Funding& funding : effects.funding) {
        if (funding.payer != controlled.wallet)
            continue;
        const std::string account = funding.account.to_base58();
        switch (funding.kind) {
        case Funding::Kind::AssociatedAccount:
        case Funding::Kind::Reallocation:
            // Made or enlarged whether or not it exists at the check: it may be closed meanwhile.
            if (funding.owner != controlled.wallet)
                return fail_text("it makes the wallet pay for the token account " + account + " of " +
                                 funding.owner->to_base58());
            break;
        case Funding::Kind::SystemAccount: {
            const AccountChange* change = change_of(changes, funding.account);
            const bool owned = change && change->after && change->after->token &&
                               change->after->token->owner == controlled.wallet;
            if (change && change->after && !owned)
                return fail_text("it makes the wallet pay for the account " + account + ", which the wallet will not own");
            break;
        }
        case Funding::Kind::Transfer: break;
        }
    }
    return {};
}

}  // namespace

const Pubkey& address_lookup_table_program_id() {
    static const Pubkey s_id = constant_key("AddressLookupTab1e1111111111111111111111111");
    return s_id;
}

Result<LoadedAddresses> loaded_addresses(const solana::AddressTableLookup& lookup,
                                         const std::optional<AccountInfo>& table) {
    const std::string name = lookup.account_key.to_base58();
    if (!table)
        return fail_text("its address lookup table " + name + " does not exist");
    const std::span<const uint8_t> data(table->data);
    if (table->owner != address_lookup_table_program_id() || data.size() < LOOKUP_TABLE_HEADER_SIZE ||
        read_u32_le(data, 0) != LOOKUP_TABLE_TYPE || (data.size() - LOOKUP_TABLE_HEADER_SIZE) % 32 != 0)
        return fail_text("its address lookup table " + name + " is not a table");
    const size_t count = (data.size() - LOOKUP_TABLE_HEADER_SIZE) / 32;
    LoadedAddresses loaded;
    const auto take = [&](std::span<const uint8_t> indexes, std::vector<Pubkey>& out) -> Status<Error> {
        for (const uint8_t index : indexes) {
            if (index >= count)
                return fail_text("its address lookup table " + name + " holds no address " + std::to_string(index));
            out.push_back(read_key(data, LOOKUP_TABLE_HEADER_SIZE + size_t{index} * 32));
        }
        return {};
    };
    TRY(take(lookup.writable_indexes, loaded.writable));
    TRY(take(lookup.readonly_indexes, loaded.readonly));
    return loaded;
}

std::vector<Pubkey> accounts_to_compare(const solana::VersionedMessage& message,
                                        std::span<const Pubkey> loaded_writable, const Pubkey& wallet) {
    std::vector<Pubkey> accounts{wallet};
    const auto add = [&](const Pubkey& key) {
        if (std::ranges::find(accounts, key) == accounts.end())
            accounts.push_back(key);
    };
    const size_t keys = message.static_account_keys.size();
    const size_t signers = message.header.num_required_signatures;
    const size_t writable_signers = signers - std::min<size_t>(signers, message.header.num_readonly_signed_accounts);
    const size_t unsigned_end = keys - std::min<size_t>(keys, message.header.num_readonly_unsigned_accounts);
    for (size_t i = 0; i < keys; ++i)
        if (i < writable_signers || (i >= signers && i < unsigned_end))
            add(message.static_account_keys[i]);
    for (const auto& key : loaded_writable)
        add(key);
    return accounts;
}

std::vector<Pubkey> accounts_named(const solana::VersionedMessage& message, std::span<const Pubkey> compared,
                                   std::span<const Pubkey> loaded_readonly) {
    std::vector<Pubkey> accounts(compared.begin(), compared.end());
    const auto add = [&](const Pubkey& key) {
        if (std::ranges::find(accounts, key) == accounts.end())
            accounts.push_back(key);
    };
    std::ranges::for_each(message.static_account_keys, add);
    std::ranges::for_each(loaded_readonly, add);
    return accounts;
}

uint64_t NetworkFee::total() const { return saturating_add(signatures, priority); }

NetworkFee network_fee(const solana::VersionedMessage& message) {
    uint64_t signatures = message.header.num_required_signatures;
    std::optional<uint64_t> unit_limit;
    uint64_t unit_price = 0;
    uint64_t default_limit = 0;
    for (const auto& instruction : message.instructions) {
        // A message whose program index is out of range does not run; the simulation refuses it.
        if (instruction.program_id_index >= message.static_account_keys.size())
            continue;
        const Pubkey& program = message.static_account_keys[instruction.program_id_index];
        const std::span<const uint8_t> data(instruction.data);
        default_limit += is_builtin_program(program) ? BUILTIN_INSTRUCTION_UNITS : INSTRUCTION_UNITS;
        if (is_signature_precompile(program) && !data.empty()) {
            signatures += data[0];
        } else if (program == compute_budget_program_id() && !data.empty()) {
            // SetComputeUnitLimit (2, u32) and SetComputeUnitPrice (3, u64 micro-lamports a unit);
            // the runtime refuses a message that sets either twice.
            if (data[0] == 2 && data.size() >= 5)
                unit_limit = read_u32_le(data, 1);
            else if (data[0] == 3 && data.size() >= 9)
                unit_price = read_u64_le(data, 1);
        }
    }
    const uint64_t limit = std::min(unit_limit.value_or(default_limit), MAX_COMPUTE_UNIT_LIMIT);
    const unsigned __int128 micro_lamports = static_cast<unsigned __int128>(unit_price) * limit;
    NetworkFee fee;
    fee.signatures = saturate(static_cast<unsigned __int128>(signatures) * LAMPORTS_PER_SIGNATURE);
    fee.priority = saturate((micro_lamports + MICRO_LAMPORTS_PER_LAMPORT - 1) / MICRO_LAMPORTS_PER_LAMPORT);
    return fee;
}

Status<Error> check_priority_fee(const NetworkFee& fee, uint64_t ceiling) {
    if (fee.priority > ceiling)
        return fail_text("its priority fee of " + std::to_string(fee.priority) +
                         " lamports is above the ceiling of " + std::to_string(ceiling) +
                         " lamports (PELMOR_MAX_PRIORITY_FEE_LAMPORTS)");
    return {};
}

Status<Error> check_expires_with_blockhash(const solana::VersionedMessage& message) {
    // The runtime takes a message for a durable-nonce one when its first instruction is the
    // System program's AdvanceNonceAccount (4 as a little-endian u32; more bytes may follow).
    constexpr uint32_t ADVANCE_NONCE_ACCOUNT = 4;
    if (message.instructions.empty())
        return {};
    const auto& first = message.instructions.front();
    if (first.program_id_index >= message.static_account_keys.size() ||
        message.static_account_keys[first.program_id_index] != solana::system_program_id())
        return {};
    const std::span<const uint8_t> data(first.data);
    if (data.size() >= 4 && read_u32_le(data, 0) == ADVANCE_NONCE_ACCOUNT)
        return fail_text("it uses a durable nonce, so it would stay valid after its blockhash expires");
    return {};
}

std::optional<TokenAccountState> read_token_account(const AccountInfo& account) {
    const bool classic = account.owner == solana::spl_token_program_id();
    if (!classic && account.owner != solana::token_2022_program_id())
        return std::nullopt;
    const std::span<const uint8_t> data(account.data);
    if (data.size() < TOKEN_ACCOUNT_SIZE || data.size() == MULTISIG_SIZE)
        return std::nullopt;
    if (data.size() > TOKEN_ACCOUNT_SIZE && (classic || data[TOKEN_ACCOUNT_SIZE] != ACCOUNT_TYPE_ACCOUNT))
        return std::nullopt;
    // State: 0 uninitialised, 1 initialised, 2 frozen.
    const uint8_t state = data[108];
    if (state == 0 || state > 2)
        return std::nullopt;
    const auto delegate = read_optional_key(data, 72);
    const auto close_authority = read_optional_key(data, 129);
    const uint32_t native_tag = read_u32_le(data, 109);
    if (!delegate || !close_authority || native_tag > 1)
        return std::nullopt;
    TokenAccountState token;
    token.mint = read_key(data, 0);
    token.owner = read_key(data, 32);
    token.amount = read_u64_le(data, 64);
    token.delegate = *delegate;
    token.delegated_amount = read_u64_le(data, 121);
    token.is_native = native_tag == 1;
    token.frozen = state == 2;
    token.close_authority = *close_authority;
    return token;
}

bool AccountState::same_as(const AccountState& other) const {
    return lamports == other.lamports && owner == other.owner && data_size == other.data_size &&
           data_digest == other.data_digest;
}

std::optional<MultisigState> read_multisig(const AccountInfo& account) {
    constexpr size_t MAX_SIGNERS = 11;
    if ((account.owner != solana::spl_token_program_id() && account.owner != solana::token_2022_program_id()) ||
        account.data.size() != MULTISIG_SIZE)
        return std::nullopt;
    const std::span<const uint8_t> data(account.data);
    const uint8_t m = data[0];
    const uint8_t n = data[1];
    if (data[2] != 1 || n > MAX_SIGNERS || m == 0 || m > n)
        return std::nullopt;
    MultisigState multisig{m, {}};
    for (size_t i = 0; i < n; ++i)
        multisig.signers.push_back(read_key(data, 3 + i * 32));
    return multisig;
}

Result<StandardAccount> standard_account(const AccountInfo& mint) {
    if (mint.owner == solana::spl_token_program_id() && mint.data.size() == solana::token::MINT_SIZE)
        return StandardAccount{TOKEN_ACCOUNT_SIZE, {}, 0};
    const std::span<const uint8_t> data(mint.data);
    const bool extended_mint =
        mint.owner == solana::token_2022_program_id() &&
        (data.size() == solana::token::MINT_SIZE ||
         (data.size() > TOKEN_ACCOUNT_SIZE && data[TOKEN_ACCOUNT_SIZE] == ACCOUNT_TYPE_MINT));
    if (!extended_mint)
        return fail_text("is not a mint of a token program");
    StandardAccount standard{0, {EXTENSION_IMMUTABLE_OWNER}, 0};
    for (const Extension& extension : read_extensions(data))
        if (const auto required = required_account_extension(extension.type))
            standard.extensions.insert(*required);
    uint64_t size = TOKEN_ACCOUNT_SIZE + 1;
    for (const uint16_t type : standard.extensions)
        size += EXTENSION_HEADER_SIZE + account_extension_length(type).value_or(0);
    // The program pads an account that would be as long as a multisig, to tell the two apart.
    standard.size = size == MULTISIG_SIZE ? size + sizeof(uint16_t) : size;
    return standard;
}

Result<uint64_t> standard_account_size(const AccountInfo& mint) { return TRY(standard_account(mint)).size; }

AccountState account_state(const AccountInfo& account, std::span<const Pubkey> controlled) {
    AccountState state;
    state.lamports = account.lamports;
    state.owner = account.owner;
    state.data_size = account.data.size();
    crypto::sha256(state.data_digest, account.data);
    state.token = read_token_account(account);
    if (state.token) {
        state.token_rest_digest = token_rest_digest(account.data);
        if (account.data.size() > TOKEN_ACCOUNT_SIZE)
            for (const Extension& extension : read_extensions(account.data)) {
                state.extensions.push_back(extension.type);
                if (extension.type == EXTENSION_TRANSFER_HOOK_ACCOUNT && extension.length == 1 &&
                    account.data[extension.value_at] != 0)
                    state.in_transfer = true;
            }
    }
    state.multisig = read_multisig(account);
    for (const Pubkey& key : controlled) {
        const std::boyer_moore_horspool_searcher searcher(key.bytes.begin(), key.bytes.end());
        if (std::search(account.data.begin(), account.data.end(), searcher) != account.data.end()) {
            state.names = key;
            break;
        }
    }
    return state;
}

ControlledMultisigs controlled_multisigs(const Pubkey& wallet, std::span<const Pubkey> addresses,
                                         std::span<const std::optional<AccountState>> states) {
    ControlledMultisigs multisigs;
    for (size_t i = 0; i < std::min(addresses.size(), states.size()); ++i) {
        const auto& state = states[i];
        if (!state || !state->multisig || std::ranges::find(multisigs.listing, addresses[i]) != multisigs.listing.end())
            continue;
        const auto& signers = state->multisig->signers;
        const auto others = static_cast<size_t>(std::ranges::count_if(signers, [&](const Pubkey& key) { return key != wallet; }));
        if (others == signers.size())
            continue;
        multisigs.listing.push_back(addresses[i]);
        if (others < state->multisig->m)
            multisigs.needing_wallet.push_back(addresses[i]);
    }
    return multisigs;
}

bool ControlledKeys::holds(const Pubkey& key) const {
    return key == wallet || std::ranges::find(multisigs.needing_wallet, key) != multisigs.needing_wallet.end();
}

const TokenAccountState* ControlledKeys::token_account(const std::optional<AccountState>& state) const {
    if (!state || !state->token)
        return nullptr;
    const Pubkey& owner = state->token->owner;
    return owner == wallet || std::ranges::find(multisigs.listing, owner) != multisigs.listing.end() ? &*state->token
                                                                                                      : nullptr;
}

std::set<Pubkey> standard_mints_needed(const Pubkey& wallet, std::span<const AccountChange> changes) {
    const auto wallets = [&](const std::optional<AccountState>& state) {
        return state && state->token && state->token->owner == wallet;
    };
    std::set<Pubkey> mints;
    for (const auto& change : changes)
        if (wallets(change.after) && !wallets(change.before))
            mints.insert(change.after->token->mint);
    return mints;
}

Status<Error> judge_changes(const Pubkey& wallet, const ControlledMultisigs& multisigs, const Trade& trade,
                            uint64_t fee_allowance, std::span<const AccountChange> changes,
                            std::span<const OrderInstruction> instructions, const StandardAccounts& standard) {
    if (std::ranges::find(changes, wallet, &AccountChange::address) == changes.end())
        return fail_text("the wallet's account was not simulated");
    const Controlled controlled{wallet, multisigs};
    const InstructionEffects effects = instruction_effects(instructions);
    TRY(check_instruction_effects(controlled, effects, changes));
    // Who paid to make each account: room added to one later is above its standard rent, which
    // caps what counts of it.
    Payers payers;
    for (const Funding& funding : effects.funding)
        if (funding.kind != Funding::Kind::Reallocation)
            payers[funding.account].insert(funding.payer);
    const Context context{controlled, payers, standard};
    Ledger ledger;
    for (const auto& change : changes)
        TRY(enter_change(context, change, ledger));

    // Each asset the wallet holds moves by `delta`: it may give `costs`, must get back the rent it
    // is owed, and must receive `least` on top.
    const auto check_asset = [&](__int128 delta, __int128 costs, __int128 owed, __int128 least,
                                 const auto& shown) -> Status<Error> {
        if (-delta > costs)
            return fail_text("the wallet would lose " + shown(-delta) + " where the order allows " + decimal(costs));
        if (delta < owed - costs)
            return fail_text("it does not return the lamports of the wallet's token account " +
                             ledger.owing_account->to_base58() + " to the wallet");
        if (delta < owed - costs + least)
            return fail_text("it would deliver " + shown(delta + costs - owed) +
                             " where the order's otherAmountThreshold is " + decimal(least));
        return {};
    };
    const Pubkey& sol = solana::native_mint_id();
    const auto of_mint = [&](const Pubkey& mint) {
        return [&mint](__int128 value) { return shown_tokens(value, mint); };
    };
    TRY(check_asset(ledger.lamports,
                    __int128{fee_allowance} + (trade.input.mint == sol ? trade.input.amount : 0) +
                        rent_allowed(trade, ledger, standard),
                    ledger.rent_owed, trade.output_mint == sol ? trade.min_output : 0, shown_lamports));
    std::set<Pubkey> mints{trade.output_mint};
    for (const auto& [mint, delta] : ledger.tokens)
        mints.insert(mint);
    mints.erase(sol);
    for (const Pubkey& mint : mints) {
        const auto moved = ledger.tokens.find(mint);
        TRY(check_asset(moved != ledger.tokens.end() ? moved->second : 0,
                        mint == trade.input.mint ? trade.input.amount : 0, 0,
                        mint == trade.output_mint ? trade.min_output : 0, of_mint(mint)));
    }
    for (const AccountChange* change : ledger.became_wallets)
        TRY(check_standard_account(*change, *change->after->token, standard));
    return {};
}

}  // namespace pelmor::ultra
