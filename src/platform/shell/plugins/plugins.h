#pragma once
// The six plugins of the window shell, registered by `run` in this order: updater, process,
// dialog, store, opener, fs. The dialog and file-system plugins share one FsScope, so that a
// file the user picked may be read and written for the rest of the run.

#include <filesystem>
#include <memory>

#include "platform/shell/plugins/fs_scope.h"
#include "platform/shell/shell.h"

namespace pelmor::shell {

[[nodiscard]] std::unique_ptr<Plugin> updater_plugin();
[[nodiscard]] std::unique_ptr<Plugin> process_plugin();
[[nodiscard]] std::unique_ptr<Plugin> dialog_plugin(std::shared_ptr<FsScope> scope);
// Stores live in `data_dir` ("store.json" and the like).
[[nodiscard]] std::unique_ptr<Plugin> store_plugin(std::filesystem::path data_dir);
[[nodiscard]] std::unique_ptr<Plugin> opener_plugin();
[[nodiscard]] std::unique_ptr<Plugin> fs_plugin(std::shared_ptr<FsScope> scope);

}  // namespace pelmor::shell
