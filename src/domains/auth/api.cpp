/*
 * Thin adapters from the command table to the login functions: each resolves the data folder,
 * passes the text arguments on unchanged and answers null.
 */
#include "domains/auth/api.h"

#include "core/settings.h"
#include "domains/auth/login.h"

namespace pelmor::auth {

std::filesystem::path app_data_dir(const command::AppHandle& app) {
    return app.data_dir.empty() ? settings::data_dir() : app.data_dir;
}

command::CommandResult db_init_with_encryption_key_command(const command::Call<DB_INIT_ARGS>& call) {
    // TRY returns a failure early, so null means both settings were written.
    TRY(db_init_with_encryption_key(app_data_dir(call.app), call.args.text("encryptionKey"), call.args.text("cluster")));
    return command::answer_null();
}

command::CommandResult unseal_database_with_encryption_key_command(const command::Call<UNSEAL_ARGS>& call) {
    TRY(unseal_database_with_encryption_key(app_data_dir(call.app), call.args.text("encryptionKey")));
    return command::answer_null();
}

}  // namespace pelmor::auth
