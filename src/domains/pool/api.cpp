/*
 * Decodes the input of the two pool commands, runs the matching flow and writes its answer as
 * JSON, with a failure of the flow returned early by TRY.
 */
#include "domains/pool/api.h"

#include "domains/pool/flows.h"
#include "domains/pool/records_reader.h"
#include "session/rpc_client.h"

namespace pelmor::pool {

command::CommandResult pool_prepare_command(const command::Call<PREPARE_ARGS>& call) {
    auto decoded = read_prepare_input(call.args.json("input"));
    if (!decoded)  // the command table's check has read it already; kept for a direct call
        return fail_text(command::argument_error(call.name, "input", decoded.error().display()));
    return to_json(TRY(prepare_pool(call.app, std::move(decoded).value())));
}

command::CommandResult pool_execute_command(const command::Call<EXECUTE_ARGS>& call) {
    auto decoded = read_execute_input(call.args.json("input"));
    if (!decoded)
        return fail_text(command::argument_error(call.name, "input", decoded.error().display()));
    // The session's client is asked for only once the input has decoded; the decoded record is
    // moved into the flow.
    return to_json(TRY(execute_pool(call.app, session::session_rpc_client(), std::move(decoded).value())));
}

}  // namespace pelmor::pool
