#pragma once
// The time since the kernel started this process, for start-up measurements: it counts what runs
// before main (the dynamic loader, static constructors) as the user waits for it too. Any thread.

namespace pelmor::shell {

// Milliseconds since this process was started by the kernel.
[[nodiscard]] double ms_since_process_start();

}  // namespace pelmor::shell
