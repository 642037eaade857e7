/*
 * Builds instructions for the system, token and associated token programs as plain data: a program
 * id, an account list and bytes. The programs read accounts by position and numbers in
 * little-endian, so the order of the lists and of the put_ calls is the wire format itself. The
 * token builders take the program id from the caller, which lets the classic program and
 * Token-2022 share them. failure_reason.cpp reads the tag and the authority type back from the
 * data.
 */
#include "platform/solana/instruction.h"

#include <stdexcept>

namespace pelmor::solana {
namespace {

// Throws std::logic_error on text that is not a key: the inputs are constants, so only a mistake
// in the source can cause it.
Pubkey parse_constant(std::string_view text) {
    auto key = Pubkey::parse(text);
    if (!key.ok())
        throw std::logic_error("bad built-in program id");
    return key.value();
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_key(std::vector<uint8_t>& out, const Pubkey& key) { out.insert(out.end(), key.bytes.begin(), key.bytes.end()); }

// An optional key as the token programs lay it out in instruction data: 1 and the key, or a
// lone 0.
void put_optional_key(std::vector<uint8_t>& out, const std::optional<Pubkey>& key) {
    out.push_back(key ? 1 : 0);
    if (key)
        put_key(out, *key);
}

// Gives nine bytes; for tag 3 and amount 258 they are 03 02 01 00 00 00 00 00 00.
std::vector<uint8_t> tag_and_amount(uint8_t tag, uint64_t amount) {
    std::vector<uint8_t> data{tag};
    put_u64(data, amount);
    return data;
}

}  // namespace

// Parsed on first use, by one thread while others wait, and then kept until the program ends, so
// callers may hold the reference. The id functions below work alike.
const Pubkey& system_program_id() {
    static const Pubkey s_id = parse_constant("11111111111111111111111111111111");
    return s_id;
}
const Pubkey& spl_token_program_id() {
    static const Pubkey s_id = parse_constant(SPL_TOKEN_PROGRAM_ADDRESS);
    return s_id;
}
const Pubkey& token_2022_program_id() {
    static const Pubkey s_id = parse_constant(TOKEN_2022_PROGRAM_ADDRESS);
    return s_id;
}
const Pubkey& associated_token_program_id() {
    static const Pubkey s_id = parse_constant("ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
    return s_id;
}
const Pubkey& rent_sysvar_id() {
    static const Pubkey s_id = parse_constant("SysvarRent111111111111111111111111111111111");
    return s_id;
}
const Pubkey& native_mint_id() {
    static const Pubkey s_id = parse_constant(NATIVE_MINT_ADDRESS);
    return s_id;
}

const Pubkey& token_program_id(TokenProgram program) {
    return program == TokenProgram::Token2022 ? token_2022_program_id() : spl_token_program_id();
}

// Only the exact text 2022 selects Token-2022; everything else, misspellings included, means the
// classic program.
TokenProgram token_program_from_text(std::string_view text) {
    return text == "2022" ? TokenProgram::Token2022 : TokenProgram::Classic;
}

const Pubkey& token_program_id(const std::optional<std::string>& choice) {
    return token_program_id(token_program_from_text(choice.value_or("")));
}

namespace system {

// The system program's tag takes four bytes, unlike the token programs' one, so the data is 4 + 8
// = 12 bytes.
Instruction transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports) {
    std::vector<uint8_t> data;
    put_u32(data, 2);
    put_u64(data, lamports);
    return {system_program_id(), {AccountMeta::writable_signer(from), AccountMeta::writable(to)}, std::move(data)};
}

// Both accounts sign: `from` pays the lamports and the new address consents to its creation.
// `owner` is the program that will control the account, not a wallet. The data is 4 + 8 + 8 + 32 =
// 52 bytes.
Instruction create_account(const Pubkey& from, const Pubkey& new_account, uint64_t lamports, uint64_t space,
                           const Pubkey& owner) {
    std::vector<uint8_t> data;
    put_u32(data, 0);
    put_u64(data, lamports);
    put_u64(data, space);
    put_key(data, owner);
    return {system_program_id(),
            {AccountMeta::writable_signer(from), AccountMeta::writable_signer(new_account)},
            std::move(data)};
}

}  // namespace system

namespace token {

// The mint account must already exist and belong to `program`, so create_account has to run first.
// The data is 67 bytes with a freeze authority and 35 without.
Instruction initialize_mint2(const Pubkey& program, const Pubkey& mint, uint8_t decimals, const Pubkey& mint_authority,
                             const std::optional<Pubkey>& freeze_authority) {
    std::vector<uint8_t> data{20, decimals};
    put_key(data, mint_authority);
    put_optional_key(data, freeze_authority);
    return {program, {AccountMeta::writable(mint)}, std::move(data)};
}

Instruction transfer(const Pubkey& program, const Pubkey& source, const Pubkey& destination, const Pubkey& owner,
                     uint64_t amount) {
    return {program,
            {AccountMeta::writable(source), AccountMeta::writable(destination),
             AccountMeta::readonly_signer(owner)},
            tag_and_amount(3, amount)};
}

// The mint sits between source and destination, unlike in transfer, and the decimals follow the
// amount; the program refuses the transfer if they differ from the mint's.
Instruction transfer_checked(const Pubkey& program, const Pubkey& source, const Pubkey& mint,
                             const Pubkey& destination, const Pubkey& owner, uint64_t amount, uint8_t decimals) {
    std::vector<uint8_t> data = tag_and_amount(12, amount);
    data.push_back(decimals);
    return {program,
            {AccountMeta::writable(source), AccountMeta::readonly(mint),
             AccountMeta::writable(destination), AccountMeta::readonly_signer(owner)},
            std::move(data)};
}

Instruction mint_to(const Pubkey& program, const Pubkey& mint, const Pubkey& destination, const Pubkey& authority,
                    uint64_t amount) {
    return {program,
            {AccountMeta::writable(mint), AccountMeta::writable(destination),
             AccountMeta::readonly_signer(authority)},
            tag_and_amount(7, amount)};
}

// Takes mint_to's accounts and data, changes the tag from 7 to 14 and appends the decimals, so a
// change to mint_to's layout changes this too.
Instruction mint_to_checked(const Pubkey& program, const Pubkey& mint, const Pubkey& destination,
                            const Pubkey& authority, uint64_t amount, uint8_t decimals) {
    Instruction instruction = mint_to(program, mint, destination, authority, amount);
    instruction.data[0] = 14;
    instruction.data.push_back(decimals);
    return instruction;
}

// Without a new authority the data ends in a lone 0, which removes the authority for good: a mint
// whose mint authority is removed keeps a fixed supply.
Instruction set_authority(const Pubkey& program, const Pubkey& account, AuthorityType type,
                          const std::optional<Pubkey>& new_authority, const Pubkey& current_authority) {
    std::vector<uint8_t> data{6, static_cast<uint8_t>(type)};
    put_optional_key(data, new_authority);
    return {program,
            {AccountMeta::writable(account), AccountMeta::readonly_signer(current_authority)},
            std::move(data)};
}

namespace {
Instruction freeze_or_thaw(uint8_t tag, const Pubkey& program, const Pubkey& account, const Pubkey& mint,
                           const Pubkey& freeze_authority) {
    return {program,
            {AccountMeta::writable(account), AccountMeta::readonly(mint),
             AccountMeta::readonly_signer(freeze_authority)},
            {tag}};
}
}  // namespace

Instruction freeze_account(const Pubkey& program, const Pubkey& account, const Pubkey& mint,
                           const Pubkey& freeze_authority) {
    return freeze_or_thaw(10, program, account, mint, freeze_authority);
}

Instruction thaw_account(const Pubkey& program, const Pubkey& account, const Pubkey& mint,
                         const Pubkey& freeze_authority) {
    return freeze_or_thaw(11, program, account, mint, freeze_authority);
}

// `destination` receives the lamports the closed account held.
Instruction close_account(const Pubkey& program, const Pubkey& account, const Pubkey& destination,
                          const Pubkey& owner) {
    return {program,
            {AccountMeta::writable(account), AccountMeta::writable(destination),
             AccountMeta::readonly_signer(owner)},
            {9}};
}

// Makes the token amount of a wrapped SOL account match its lamports, needed after a plain SOL
// transfer into it.
Instruction sync_native(const Pubkey& program, const Pubkey& account) {
    return {program, {AccountMeta::writable(account)}, {17}};
}

}  // namespace token

namespace associated_token {

// The seeds must stay in this order, as another order derives another address. The token program
// is one of them, so one owner and mint have different addresses under the classic program and
// Token-2022.
Pubkey address(const Pubkey& owner, const Pubkey& mint, const Pubkey& token_program) {
    const Seeds seeds{owner.bytes, token_program.bytes, mint.bytes};
    auto found = find_program_address(seeds, associated_token_program_id());
    // No bump off the curve has never been seen for real keys (each try fails with odds near 1/2);
    // the all-zero key keeps the function total, and the chain would refuse any use of it.
    return found ? found->address : Pubkey{};
}

// The byte 1 selects the creation that also succeeds when the account already exists for this
// owner and mint. `account` must be what address() gives for the same owner, mint and token
// program. `payer` signs and pays the rent; the owner need not sign.
Instruction create_idempotent(const Pubkey& payer, const Pubkey& account, const Pubkey& owner, const Pubkey& mint,
                              const Pubkey& token_program) {
    return {associated_token_program_id(),
            {AccountMeta::writable_signer(payer), AccountMeta::writable(account),
             AccountMeta::readonly(owner), AccountMeta::readonly(mint),
             AccountMeta::readonly(system_program_id()), AccountMeta::readonly(token_program)},
            {1}};
}

}  // namespace associated_token

}  // namespace pelmor::solana
