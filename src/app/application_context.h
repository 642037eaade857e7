#pragma once
// The application context the window shell runs with: compiled-in configuration (identity, the
// main window, security, build and packaging settings, the updater's endpoint and key), the
// package description, the window icon, the main window's permission set and the embedded front
// end. Nothing is read from disk at run time; the updater's endpoint and key are settings with
// compiled-in defaults.

#include "core/result.h"
#include "platform/shell/context.h"

namespace pelmor::app {

inline constexpr const char* PRODUCT_NAME = "Pelmor";
inline constexpr const char* VERSION = "2026.1.13";
inline constexpr const char* IDENTIFIER = "com.pelmor";

// Builds the whole context. Fails when the compiled-in version does not parse, and throws on a
// permission the catalogues lack (both build mistakes); `run` turns either into exit code 101.
[[nodiscard]] Result<shell::ApplicationContext> build_application_context();

}  // namespace pelmor::app
