#pragma once
// The main window's permission set: which of the shell's and its plugins' commands the page may
// invoke ("plugin:" + module + "|" + command), from which window, and with which scopes.
//
// The catalogues hold the permissions this shell defines; the application's capability picks
// from them and `resolve_capability` turns the choice into the allow-list the shell checks on
// every invoke. Built once at start-up and read-only afterwards, so any thread may read it.
// The application's own commands never meet this check.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmor::shell {

struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    std::optional<Scope> scope;
};

struct PermissionSetDef {
    std::string identifier;
    std::vector<std::string> members;  // "id" of this catalogue, or "catalogue:id"
};

struct Catalogue {
    std::string key;  // "core", "core:window", "fs", ...
    std::vector<std::string> default_members;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSetDef> sets;
};

struct CapabilityEntry {
    std::string permission;  // "core:window:allow-close", "fs:allow-read-text-file", ...
    std::vector<nlohmann::json> added_allow;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;  // label patterns
    std::vector<CapabilityEntry> permissions;
};

enum class ExecutionContext { Local, Remote };

struct Grant {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::optional<int> scope_id;
};

struct PermissionSet {
    std::map<std::string, Catalogue> catalogues;
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::map<int, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;  // by plugin name
    bool app_permissions = false;

    // The grants under which `key` may run when invoked from the local page of window `label`;
    // none when it is refused.
    [[nodiscard]] std::optional<std::vector<const Grant*>> check(std::string_view key, std::string_view label) const;

    // The allowed scope values that apply to a command run under `grants` of `plugin`.
    [[nodiscard]] Scope scopes_for(std::string_view plugin, const std::vector<const Grant*>& grants) const;
};

// "Command KEY not allowed by ACL".
[[nodiscard]] std::string acl_refusal(std::string_view key);

// The catalogues of the shell's core modules and of its six plugins.
[[nodiscard]] std::map<std::string, Catalogue> shell_catalogues();

// The application's one capability "default" for the window "main".
[[nodiscard]] Capability default_capability();

// Expands the capability's permissions against the catalogues; throws std::runtime_error on an
// identifier no catalogue holds (a build mistake, not outside input).
[[nodiscard]] PermissionSet resolve_capability(std::map<std::string, Catalogue> catalogues, const Capability& capability);

// Label patterns: "*" matches any run of characters, everything else itself.
[[nodiscard]] bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace pelmor::shell
