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

// What the wallet holds in one state of the compared accounts: the lamports it can take back and
// the amounts of each mint, other than wrapped SOL, in its token accounts that are not frozen.
struct Holdings {
    __int128 lamports = 0;
    std::map<Pubkey, __int128> tokens;
};

void add_holding(Holdings& holdings, const Pubkey& wallet, const Pubkey& address,
                 const std::optional<AccountState>& state, const RentBySize& rent) {
    if (!state)
        return;
    if (address == wallet) {
        holdings.lamports += state->lamports;
        return;
    }
    if (!state->token || state->token->owner != wallet || state->token->frozen)
        return;
    const TokenAccountState& token = *state->token;
    // A wrapped-SOL account closes with its balance; its amount is lamports already counted.
    if (token.is_native) {
        holdings.lamports += state->lamports;
        return;
    }
    // Any other account closes only once emptied, which its mint may prevent: of its lamports,
    // the rent it was made with is the wallet's, anything more is not.
    const auto minimum = rent.find(state->data_size);
    holdings.lamports += std::min(state->lamports, minimum != rent.end() ? minimum->second : 0);
    if (token.mint != solana::native_mint_id())
        holdings.tokens[token.mint] += token.amount;
}

bool is_wallets_token_account(const Pubkey& wallet, const std::optional<AccountState>& state) {
    return state && state->token && state->token->owner == wallet;
}

// Another key's power over a token account of the wallet that the transaction grants: a delegate
// that may spend, or a close authority that may take the account's lamports.
Status<Error> check_token_authorities(const Pubkey& wallet, const AccountChange& change) {
    if (!is_wallets_token_account(wallet, change.after))
        return {};
    const TokenAccountState& after = *change.after->token;
    const bool was_wallets = is_wallets_token_account(wallet, change.before);
    const TokenAccountState* before = was_wallets ? &*change.before->token : nullptr;
    if (after.delegate && after.delegated_amount > 0 &&
        (!was_wallets || before->delegate != after.delegate || before->delegated_amount < after.delegated_amount))
        return fail_text("it lets " + after.delegate->to_base58() + " spend from the wallet's token account " +
                         change.address.to_base58());
    if (after.close_authority && *after.close_authority != wallet &&
        (!was_wallets || before->close_authority != after.close_authority))
        return fail_text("it lets " + after.close_authority->to_base58() + " close the wallet's token account " +
                         change.address.to_base58());
    return {};
}

// The wallet's power over accounts other than its own: an account whose data names the wallet's
// key (as a mint's, a nonce's, a stake's, a lookup table's or a program's authority, or a
// multisig's signer) may change only where the wallet's token accounts are concerned, whose
// balances and authorities are judged apart.
Status<Error> check_named_account(const Pubkey& wallet, const AccountChange& change) {
    if (change.address == wallet || !change.before || !change.before->names_wallet ||
        is_wallets_token_account(wallet, change.before))
        return {};
    if (change.after && change.after->same_as(*change.before))
        return {};
    return fail_text("it changes the account " + change.address.to_base58() + ", whose data names the wallet's key");
}

}  // namespace

Result<OrderInput> order_input(const UltraOrderFull& order) {
    if (!order.inputMint || !order.inAmount)
        return fail_text("the order names no inputMint and inAmount");
    auto mint = Pubkey::parse(*order.inputMint);
    if (!mint)
        return fail_text("the order's inputMint is not a public key");
    const std::string& text = *order.inAmount;
    OrderInput input{mint.value(), 0};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), input.amount);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '+' ||
        text.front() == '-')
        return fail_text("the order's inAmount is not an amount");
    return input;
}

Result<OrderInput> asked_input(const OrderInput& order, const AskedOrder& asked, const Pubkey& signer) {
    if (asked.wallet != signer.to_base58())
        return fail_text("it was asked for the wallet " + shown_value(asked.wallet, Quote::Double) +
                         ", not for " + signer.to_base58());
    auto mint = Pubkey::parse(asked.input_mint);
    if (!mint)
        return fail_text("the inputMint asked for, " + shown_value(asked.input_mint, Quote::Double) +
                         ", is not a public key");
    if (order.mint != mint.value())
        return fail_text("its inputMint " + order.mint.to_base58() + " is not the mint asked for, " +
                         mint->to_base58());
    if (order.amount != asked.amount)
        return fail_text("its inAmount " + std::to_string(order.amount) + " is not the amount asked for, " +
                         std::to_string(asked.amount));
    return OrderInput{mint.value(), asked.amount};
}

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

AccountState account_state(const AccountInfo& account, const Pubkey& wallet) {
    AccountState state;
    state.lamports = account.lamports;
    state.owner = account.owner;
    state.data_size = account.data.size();
    crypto::sha256(state.data_digest, account.data);
    state.token = read_token_account(account);
    const std::boyer_moore_horspool_searcher key(wallet.bytes.begin(), wallet.bytes.end());
    state.names_wallet = std::search(account.data.begin(), account.data.end(), key) != account.data.end();
    return state;
}

std::set<uint64_t> rent_sizes_needed(const Pubkey& wallet, std::span<const AccountChange> changes) {
    std::set<uint64_t> sizes;
    for (const auto& change : changes)
        for (const auto* state : {&change.before, &change.after})
            if (is_wallets_token_account(wallet, *state) && !(*state)->token->is_native)
                sizes.insert((*state)->data_size);
    return sizes;
}

Status<Error> judge_changes(const Pubkey& wallet, const OrderInput& input, uint64_t fee_allowance,
                            std::span<const AccountChange> changes, const RentBySize& rent) {
    const auto own = std::ranges::find(changes, wallet, &AccountChange::address);
    if (own == changes.end())
        return fail_text("the wallet's account was not simulated");
    // A program that owned the wallet's account could take its SOL at any later time, and data in
    // it leaves the account unable to pay fees.
    const Pubkey owner_before = own->before ? own->before->owner : solana::system_program_id();
    if (own->after && own->after->owner != owner_before)
        return fail_text("it hands the wallet's account to the program " + own->after->owner.to_base58());
    const uint64_t size_before = own->before ? own->before->data_size : 0;
    if (own->after && (own->after->data_size != size_before ||
                       (own->before && own->after->data_digest != own->before->data_digest)))
        return fail_text("it changes the data of the wallet's account");

    Holdings before;
    Holdings after;
    for (const auto& change : changes) {
        add_holding(before, wallet, change.address, change.before, rent);
        add_holding(after, wallet, change.address, change.after, rent);
        TRY(check_token_authorities(wallet, change));
        TRY(check_named_account(wallet, change));
    }

    const bool spends_sol = input.mint == solana::native_mint_id();
    const __int128 sol_allowed = __int128{fee_allowance} + (spends_sol ? __int128{input.amount} : 0);
    const __int128 sol_lost = before.lamports - after.lamports;
    if (sol_lost > sol_allowed)
        return fail_text("the wallet would lose " + decimal(sol_lost) + " lamports where the order allows " +
                         decimal(sol_allowed));

    std::map<Pubkey, __int128> lost;
    for (const auto& [mint, amount] : before.tokens)
        lost[mint] += amount;
    for (const auto& [mint, amount] : after.tokens)
        lost[mint] -= amount;
    for (const auto& [mint, amount] : lost) {
        const __int128 allowed = mint == input.mint ? __int128{input.amount} : 0;
        if (amount > allowed)
            return fail_text("the wallet would lose " + decimal(amount) + " of the mint " + mint.to_base58() +
                             " where the order allows " + decimal(allowed));
    }
    return {};
}

}  // namespace pelmor::ultra
