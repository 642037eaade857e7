// Linked into every test executable: before any test runs, each network endpoint setting that the
// test's environment leaves unset points at a closed loopback port. A test that forgets to name
// its endpoint then fails to connect instead of reaching a public server.

#include <cstdlib>

namespace {

struct LoopbackEndpoints {
    LoopbackEndpoints() {
        constexpr const char* CLOSED = "http://127.0.0.1:9";
        ::setenv("PELMOR_RPC_DEVNET", "http://127.0.0.1:9/devnet", /*overwrite=*/0);
        ::setenv("PELMOR_RPC_TESTNET", "http://127.0.0.1:9/testnet", /*overwrite=*/0);
        ::setenv("PELMOR_RPC_MAINNET", "http://127.0.0.1:9/mainnet", /*overwrite=*/0);
        ::setenv("PELMOR_AGGREGATOR_ORIGIN", CLOSED, /*overwrite=*/0);
        ::setenv("PELMOR_UPDATE_ENDPOINT", "http://127.0.0.1:9/downloads/{{target}}/{{arch}}/latest.json", /*overwrite=*/0);
    }
};

const LoopbackEndpoints s_loopback_endpoints;

}  // namespace
