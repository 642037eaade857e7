#pragma once
// While a session is open the process holds the database key, wallets' secret keys and seed
// phrases in memory; a core dump would write them to disk in the clear. `forbid_core_dumps` makes
// the process not dumpable (which also keeps other processes of the same user from reading its
// memory through /proc or ptrace) and sets its core size limit to 0, which its children inherit.
//
// A build configured with PELMOR_CORE_DUMPS=ON (for debugging crashes, off by default) leaves
// both as they are. Call it first thing in main, before any thread starts.

namespace pelmor::crypto {

// False when the system refused either setting (the caller warns; nothing secret is held yet).
[[nodiscard]] bool forbid_core_dumps();

}  // namespace pelmor::crypto
