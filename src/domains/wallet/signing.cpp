#include "domains/wallet/signing.h"

#include "domains/wallet/db.h"
#include "session/global_session.h"

namespace pelmor::wallet {

Result<WalletVault, WalletError> load_signing_vault(std::string_view wallet_id) {
    auto connection = TRY(session::session_connection());
    return load_wallet_vault(*connection, wallet_id);
}

}  // namespace pelmor::wallet
