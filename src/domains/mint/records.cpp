/*
 * Turns parsed JSON into the records of the mint commands and turns their answers back into JSON.
 * A constant description per record lists the member names, how each is read or written, and their
 * order. The public functions at the end only pair a record with its description, so a change to a
 * command's JSON shape is made in the description. The input descriptions serve twice: the readers
 * decode with them, and the command table receives their members through the argument constants.
 * The unit keeps no state that changes, so calls need no order.
 */
#include "domains/mint/records.h"

#include "core/json_record.h"

namespace pelmor::mint {
namespace {

using command::OrderedJson;
using json_reader::Context;
using json_reader::RecordDescription;
using nlohmann::json;
using enum json_reader::Presence;
using namespace json_reader::fields;

// Reads the signer's key text straight from the JSON value into wiped storage, so that no
// ordinary string copy of it is left behind. A value of another type is described by its type
// alone, never by its content.
template <typename Record>
Status<Error> read_secret(Record& record, const json& value, Context) {
    // The type has to be checked before the text is taken, because get_ref to a string throws when
    // the value holds another type. A JSON null is not a string either, so it fails here too and
    // does not become an empty key.
    if (!value.is_string())
        return fail(json_reader::invalid_type(value, "a string"));
    // get_ref hands out a reference to the string inside the JSON value; get with a string type
    // would create the ordinary copy this function exists to avoid.
    record.base58_secret = crypto::SecretString(value.get_ref<const std::string&>());
    return {};
}

using C = CreateMintInput;
// The secret's row is written out by hand because it needs its own reader; it names no writer. The
// rows settle type and presence only: whether program, recipient_owner or freeze_authority is a
// valid address is not examined while reading.
constexpr RecordDescription<C, 6> CREATE_MINT{
    "CreateMintInput",
    {{
        {"base58_secret", Required, read_secret<C>},
        member<&C::decimals, unsigned_int<uint8_t>>("decimals", Required),
        member<&C::initial_supply, optional<unsigned_int<uint64_t>>>("initial_supply", Optional),
        member<&C::program, optional<text>>("program", Optional),
        member<&C::recipient_owner, optional<text>>("recipient_owner", Optional),
        member<&C::freeze_authority, optional<text>>("freeze_authority", Optional),
    }}};

using M = MintToExistingInput;
// The record's sixth member, decimals, has no row on purpose, since it comes from the command's
// own argument. An input object with amount 5 and decimals 6 therefore reads with decimals still
// none, and the caller has to set it afterwards. Adding a row would also change the length an
// array input must have.
constexpr RecordDescription<M, 5> MINT_TO_EXISTING{"MintToExistingInput",
                                                   {{
                                                       {"base58_secret", Required, read_secret<M>},
                                                       member<&M::mint, text>("mint", Required),
                                                       member<&M::amount, unsigned_int<uint64_t>>("amount", Required),
                                                       member<&M::program, optional<text>>("program", Optional),
                                                       member<&M::recipient_owner, optional<text>>("recipient_owner",
                                                                                                   Optional),
                                                   }}};

using A = SetMintAuthorityInput;
// authority_type is accepted here as any text; the two permitted words are not checked by this
// description. new_authority is Optional because leaving it out has a meaning of its own: the
// authority is removed.
constexpr RecordDescription<A, 5> SET_MINT_AUTHORITY{
    "SetMintAuthorityInput",
    {{
        {"base58_secret", Required, read_secret<A>},
        member<&A::mint, text>("mint", Required),
        member<&A::authority_type, text>("authority_type", Required),
        member<&A::new_authority, optional<text>>("new_authority", Optional),
        member<&A::program, optional<text>>("program", Optional),
    }}};

// One row of the mint list file: read by the import and written by the export.
constexpr RecordDescription<MintExportRow, 3> EXPORT_ROW{
    "MintExportRow",
    {
        member<&MintExportRow::symbol, text>("symbol", Required),
        member<&MintExportRow::address, text>("address", Required),
        member<&MintExportRow::decimals, unsigned_int<uint8_t>>("decimals", Required),
    }};

// Read only: the export writes the file from MintsExportJson.
using I = MintsImportJson;
// The version is read but not compared with MINTS_FILE_VERSION, so a payload of version 2 still
// reads and the caller must decide about it. The rows use the same description as the export,
// which keeps both directions in step.
constexpr RecordDescription<I, 3> IMPORT{"MintsImportJson",
                                         {{
                                             {"version", Required, set<&I::version, unsigned_int<uint32_t>>},
                                             {"cluster", Required, set<&I::cluster, text>},
                                             read_only<&I::mints, sequence<record<EXPORT_ROW>>>("mints", Required),
                                         }}};

// Writes the nested list for the file description below, which takes a function for this member.
OrderedJson export_rows(const MintsExportJson& file) {
    // Starting from an explicit array makes an empty list come out as [] where a default JSON
    // value would be null.
    OrderedJson rows = OrderedJson::array();
    for (const MintExportRow& row : file.mints)
        rows.push_back(json_reader::write_record(row, EXPORT_ROW));
    return rows;
}

// The null pointer stands where a reader would be: this description serves writing only. Its rows
// give the order of the members in the file, with the long list last.
constexpr RecordDescription<MintsExportJson, 4> EXPORT{"MintsExportJson",
                                                        {{
                                                            written<&MintsExportJson::version>("version"),
                                                            written<&MintsExportJson::cluster>("cluster"),
                                                            written<&MintsExportJson::exported_at>("exported_at"),
                                                            {"mints", Optional, nullptr, export_rows},
                                                        }}};

using R = CreateMintResult;
// sig_mint_to and recipient_ata are optional in the record; when empty they stay in the answer as
// null, so the caller finds the same five keys each time.
constexpr RecordDescription<R, 5> CREATE_MINT_RESULT{"CreateMintResult",
                                                     {
                                                         written<&R::sig_create>("sig_create"),
                                                         written<&R::sig_mint_to>("sig_mint_to"),
                                                         written<&R::mint>("mint"),
                                                         written<&R::recipient_ata>("recipient_ata"),
                                                         written<&R::program>("program"),
                                                     }};

// Both members are plain strings, so unlike the answer for a new mint this one has no null.
constexpr RecordDescription<MintToExistingResult, 2> MINT_TO_EXISTING_RESULT{
    "MintToExistingResult",
    {
        written<&MintToExistingResult::sig_mint_to>("sig_mint_to"),
        written<&MintToExistingResult::recipient_ata>("recipient_ata"),
    }};

// For a payload of five rows of which two are skipped, the answer carries inserted 3, skipped 2
// and two error texts.
constexpr RecordDescription<MintsImportResult, 3> IMPORT_RESULT{"MintsImportResult",
                                                                {
                                                                    written<&MintsImportResult::inserted>("inserted"),
                                                                    written<&MintsImportResult::skipped>("skipped"),
                                                                    written<&MintsImportResult::errors>("errors"),
                                                                }};

// The supply travels as text because a reader that holds numbers as doubles loses digits above
// 2^53: 18446744073709551615 would become 18446744073709551616.
constexpr RecordDescription<MintOnchainInfo, 4> ONCHAIN_INFO{"MintOnchainInfo",
                                                             {
                                                                 written<&MintOnchainInfo::mint>("mint"),
                                                                 written<&MintOnchainInfo::supply_raw>("supply_raw"),
                                                                 written<&MintOnchainInfo::decimals>("decimals"),
                                                                 written<&MintOnchainInfo::ui_amount>("ui_amount"),
                                                             }};

using W = token::MintWithSupply;
// The record belongs to the token domain. A member added there stays out of this answer until it
// gets a row here and the count is raised.
constexpr RecordDescription<W, 7> MINT_WITH_SUPPLY{"MintWithSupply",
                                                   {
                                                       written<&W::id>("id"),
                                                       written<&W::symbol>("symbol"),
                                                       written<&W::address>("address"),
                                                       written<&W::decimals>("decimals"),
                                                       written<&W::supply>("supply"),
                                                       written<&W::supply_error>("supply_error"),
                                                       written<&W::chain_decimals>("chain_decimals"),
                                                   }};

}  // namespace

// The description is passed as a template argument, which is why the descriptions must be constant
// expressions.
Result<CreateMintInput> read_create_mint_input(const json& value) { return record<CREATE_MINT>(value, Context::Direct); }

Result<MintToExistingInput> read_mint_to_existing_input(const json& value) {
    return record<MINT_TO_EXISTING>(value, Context::Direct);
}

Result<SetMintAuthorityInput> read_set_mint_authority_input(const json& value) {
    return record<SET_MINT_AUTHORITY>(value, Context::Direct);
}

Result<MintsImportJson> read_mints_import_json(const json& value) { return record<IMPORT>(value, Context::Direct); }

// Each constant wraps the same reader that the public function offers, so an argument that passes
// the table's check also decodes in the command. The extern declarations in the header matter:
// without them a const at namespace scope would be visible in this unit alone and the command
// table would not link.
const json_reader::RecordArgument CREATE_MINT_INPUT_ARGUMENT{json_reader::check_reads<read_create_mint_input>,
                                                             json_reader::members_of<CREATE_MINT>};
const json_reader::RecordArgument MINT_TO_EXISTING_INPUT_ARGUMENT{json_reader::check_reads<read_mint_to_existing_input>,
                                                                  json_reader::members_of<MINT_TO_EXISTING>};
const json_reader::RecordArgument SET_MINT_AUTHORITY_INPUT_ARGUMENT{
    json_reader::check_reads<read_set_mint_authority_input>, json_reader::members_of<SET_MINT_AUTHORITY>};
const json_reader::RecordArgument MINTS_IMPORT_ARGUMENT{json_reader::check_reads<read_mints_import_json>,
                                                        json_reader::members_of<IMPORT>};

OrderedJson to_json(const CreateMintResult& result) { return json_reader::write_record(result, CREATE_MINT_RESULT); }

OrderedJson to_json(const MintToExistingResult& result) {
    return json_reader::write_record(result, MINT_TO_EXISTING_RESULT);
}

OrderedJson to_json(const MintsImportResult& result) { return json_reader::write_record(result, IMPORT_RESULT); }

OrderedJson to_json(const MintOnchainInfo& info) { return json_reader::write_record(info, ONCHAIN_INFO); }

OrderedJson to_json(const std::vector<token::MintWithSupply>& mints) {
    // As with the file's rows, an empty mint list is answered as [] and not as null.
    OrderedJson array = OrderedJson::array();
    for (const auto& mint : mints)
        array.push_back(json_reader::write_record(mint, MINT_WITH_SUPPLY));
    return array;
}

std::string export_text(const MintsExportJson& file) {
    // With the library's default error handler, dump throws on invalid UTF-8, so a single bad
    // symbol would cost the whole export. Turning ensure_ascii off keeps other valid characters
    // readable instead of escaping them.
    return json_reader::write_record(file, EXPORT)
        .dump(2, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace);
}

}  // namespace pelmor::mint
