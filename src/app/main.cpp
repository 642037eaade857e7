// The program's entry: everything happens in `run`.

#include <unistd.h>

#include <cstdio>

#include "app/run.h"
#include "core/warning.h"
#include "platform/crypto/core_dumps.h"
#include "platform/shell/graphics.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_probe.h"

int main(int argc, char** argv) {
    pelmor::shell::probe::note_step("main");
    if (!pelmor::crypto::forbid_core_dumps())
        pelmor::warn("core dumps could not be turned off");
    // Before any thread exists: the environment is not safe to change once one does.
    pelmor::shell::prepare_graphics_environment(pelmor::shell::machine_gpu());
    pelmor::shell::remember_command_line(argc, argv);
    pelmor::app::run();
    std::fflush(stderr);
    // Command tasks and the dispatcher thread may still hold work; the process ends with the
    // window, without running static destructors under them.
    _exit(0);
}
