#include "domains/token/db.h"

namespace pelmor::token::db {

Result<std::vector<MintWithSupply>, DbError> list_mints(sqlite::Connection& connection) {
    return connection.query_all("SELECT id, symbol, address, decimals FROM mints ORDER BY LOWER(symbol)", {},
                                [](const sqlite::Row& row) -> Result<MintWithSupply, DbError> {
                                    MintWithSupply mint;
                                    mint.id = TRY(row.text(0));
                                    mint.symbol = TRY(row.text(1));
                                    mint.address = TRY(row.text(2));
                                    mint.decimals = static_cast<uint8_t>(TRY(row.int64(3)) & 0xFF);
                                    return mint;
                                });
}

}  // namespace pelmor::token::db
