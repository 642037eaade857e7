/*
 * Turns named permissions into lookup tables and answers from them whether a window may run a
 * command. The catalogues define the names, the capability picks some, and resolve_capability
 * expands the picks into grants keyed "plugin:MODULE|COMMAND", with the scopes stored apart. check
 * then selects the grants that hold for a window label, and scopes_for gathers the scope values
 * behind those grants. The grants are handed out as pointers into the set's own vectors, so the
 * set must stay alive and unchanged while they are in use.
 */
#include "platform/shell/permissions.h"

#include <functional>
#include <stdexcept>

#include "core/text.h"

namespace pelmor::shell {
namespace {

using Json = nlohmann::json;

// Only identifiers are converted: "open_url" gives "allow-open-url". The command lists keep the
// underscores, because the keys that check looks up are built from them.
std::string kebab(std::string_view command) {
    std::string out(command);
    for (char& c : out)
        if (c == '_')
            c = '-';
    return out;
}

// A module whose permissions are "allow-X" / "deny-X" for each of its commands; its default set
// allows `defaults`, the rest need a permission of their own.
Catalogue command_catalogue(std::string key, std::vector<std::string> defaults, std::vector<std::string> others = {}) {
    Catalogue catalogue;
    catalogue.key = std::move(key);
    auto add = [&](const std::string& command) {
        catalogue.permissions["allow-" + kebab(command)] = Permission{"allow-" + kebab(command), {command}, {}, {}};
        catalogue.permissions["deny-" + kebab(command)] = Permission{"deny-" + kebab(command), {}, {command}, {}};
    };
    // Only the allow half joins the default set; a deny permission takes effect when something
    // names it.
    for (const auto& command : defaults) {
        add(command);
        catalogue.default_members.push_back("allow-" + kebab(command));
    }
    for (const auto& command : others)
        add(command);
    return catalogue;
}

// "core:window" becomes "window", so its commands are keyed "plugin:window|close"; "fs" stays as
// it is.
std::string module_of(std::string_view catalogue_key) {
    if (catalogue_key.starts_with("core:"))
        catalogue_key.remove_prefix(5);
    return std::string(catalogue_key);
}

}  // namespace

std::string acl_refusal(std::string_view key) { return "Command " + shown_value(key) + " not allowed by ACL"; }

bool label_matches(std::string_view pattern, std::string_view label) {
    // Iterative glob with one backtrack point, enough for "*" patterns.
    size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
    // Pattern "a*c" on "abcc": the star first takes nothing, then "b" after a mismatch. The "c"
    // matches but the pattern ends too early, so the star takes one more character and the last
    // "c" completes the match.
    while (l < label.size()) {
        // The star is tested before the literal, or a "*" in the label would consume it as an
        // ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < pattern.size() && pattern[p] == label[l]) {
            ++p;
            ++l;
        } else if (star != std::string_view::npos) {
            // Returning to the latest star is enough: an earlier one that took more would only
            // leave less of the label for the rest.
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over may match nothing, so "main*" accepts "main", and an empty label passes when
    // the pattern is empty or only stars.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::map<std::string, Catalogue> shell_catalogues() {
    std::map<std::string, Catalogue> all;
    // The key is read for the lookup before the assignment moves the catalogue's contents. A
    // second catalogue with the same key would replace the first.
    auto put = [&](Catalogue catalogue) { all[catalogue.key] = std::move(catalogue); };

    // This catalogue has no permissions of its own. Its default set points into the other core
    // catalogues, so "core:default" fans out to theirs, and a key missing there makes resolving
    // throw.
    Catalogue core;
    core.key = "core";
    core.default_members = {"core:path:default",  "core:event:default",     "core:window:default",
                            "core:webview:default", "core:app:default",     "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"};
    put(std::move(core));

    put(command_catalogue("core:app",
                          {"version", "name", "identifier", "shell_version", "bundle_type", "register_listener",
                           "remove_listener"},
                          {"app_show", "app_hide", "default_window_icon", "set_app_theme"}));
    put(command_catalogue("core:event", {"listen", "unlisten", "emit", "emit_to"}));
    put(command_catalogue("core:image", {"new", "from_bytes", "from_path", "rgba", "size"}));
    put(command_catalogue("core:menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
                                        "popup", "create_default", "set_as_app_menu", "set_as_window_menu",
                                        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "text",
                                        "set_text", "is_enabled", "set_enabled", "set_accelerator", "is_checked",
                                        "set_checked", "set_icon"}));
    put(command_catalogue("core:path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname",
                                        "basename", "is_absolute"}));
    put(command_catalogue("core:resources", {"close"}));
    put(command_catalogue("core:tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                                        "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                                        "set_show_menu_on_left_click"}));
    put(command_catalogue("core:webview", {"get_all_webviews", "webview_position", "webview_size",
                                           "internal_toggle_devtools"},
                          {"set_webview_zoom", "create_webview", "create_webview_window", "set_webview_size",
                           "set_webview_position", "set_webview_focus", "webview_close", "webview_hide",
                           "webview_show", "clear_all_browsing_data", "print"}));
    // The first list is what "core:window:default" grants. Commands in the second, such as
    // "close", need an entry of their own in the capability.
    put(command_catalogue(
        "core:window",
        {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
         "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
         "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
         "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
         "is_always_on_top", "internal_toggle_maximize"},
        {"close", "maximize", "minimize", "start_dragging", "toggle_maximize", "unmaximize", "unminimize", "set_title",
         "hide", "show", "destroy", "set_size", "set_position", "set_fullscreen", "set_decorations", "set_focus",
         "set_always_on_top", "start_resize_dragging"}));

    put(command_catalogue("dialog", {"ask", "confirm", "message", "open", "save"}));
    put(command_catalogue("store", {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys",
                                    "values", "entries", "length", "reload", "save"}));
    put(command_catalogue("updater", {"check", "download", "install", "download_and_install"}));
    put(command_catalogue("process", {"exit", "restart"}));

    Catalogue opener = command_catalogue("opener", {"open_url", "reveal_item_in_dir"}, {"open_path"});
    // These patterns sit in a permission without commands, so they resolve to a scope for the
    // whole opener plugin and not for a single command.
    Scope default_urls;
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"})
        default_urls.allow.push_back(Json{{"url", pattern}});
    opener.permissions["allow-default-urls"] = Permission{"allow-default-urls", {}, {}, default_urls};
    opener.default_members.push_back("allow-default-urls");
    put(std::move(opener));

    // The file-system catalogue: single commands, two groups, and the scope-only permission of
    // the Downloads folder. Its default set (app-specific folders only) is not granted here.
    Catalogue fs = command_catalogue("fs", {}, {"read_text_file", "write_text_file", "read_dir", "remove", "mkdir",
                                                "exists", "stat", "rename", "copy_file"});
    // Written out by hand because one identifier may cover several commands here, as
    // "allow-write-file" does with three, while command_catalogue pairs each command with its own.
    // These two get no deny counterpart.
    fs.permissions["allow-read-file"] = Permission{"allow-read-file", {"read_file"}, {}, {}};
    fs.permissions["allow-write-file"] = Permission{"allow-write-file", {"write_file", "open", "write"}, {}, {}};
    fs.permissions["scope-download-recursive"] =
        Permission{"scope-download-recursive", {}, {}, Scope{{Json{{"path", "$DOWNLOAD/**"}}}, {}}};
    // Picking this set grants two read commands, but its scope member applies plugin-wide, so the
    // folder also joins the scope of other fs commands that are granted.
    fs.sets["allow-download-read-recursive"] = {"allow-download-read-recursive",
                                                {"allow-read-text-file", "allow-read-file", "scope-download-recursive"}};
    put(std::move(fs));
    return all;
}

Capability default_capability() {
    Capability capability;
    capability.identifier = "default";
    capability.windows = {"main"};
    // From "process" only the restart is picked, so "plugin:process|exit" gets no grant and is
    // refused.
    for (const char* permission :
         {"core:default", "core:window:allow-close", "core:window:allow-maximize", "core:window:allow-minimize",
          "core:window:allow-start-dragging", "core:window:allow-toggle-maximize",
          "core:webview:allow-set-webview-zoom", "dialog:default", "opener:default", "store:default",
          "updater:default", "process:allow-restart"})
        capability.permissions.push_back({permission, {}});
    // These permissions name commands, so the added path becomes a scope of those commands alone
    // and not of the whole plugin.
    for (const char* permission :
         {"fs:allow-read-text-file", "fs:allow-write-text-file", "fs:allow-read-file", "fs:allow-write-file"})
        capability.permissions.push_back({permission, {nlohmann::json{{"path", "$DOWNLOAD/**"}}}});
    return capability;
}

PermissionSet resolve_capability(std::map<std::string, Catalogue> catalogues, const Capability& capability) {
    PermissionSet set;
    // Moved in before expanding, because expand holds references into this map. Nothing below
    // changes the map, so they stay valid through the recursion.
    set.catalogues = std::move(catalogues);
    int next_scope_id = 1;

    // A std::function, so that the lambda can call itself by name. `added` is passed down
    // unchanged, which gives the entry's extra scope values to each permission a set expands to.
    std::function<void(const std::string&, const std::string&, const std::vector<Json>&, int)> expand =
        [&](const std::string& catalogue_key, const std::string& identifier, const std::vector<Json>& added,
            int depth) {
            // Entries start at depth 0. A set that leads back to itself ends in this error instead
            // of exhausting the stack.
            if (depth > 16)
                throw std::runtime_error("permission sets nest too deeply at " + catalogue_key + ":" + identifier);
            auto catalogue_it = set.catalogues.find(catalogue_key);
            if (catalogue_it == set.catalogues.end())
                throw std::runtime_error("unknown permission catalogue " + catalogue_key);
            const Catalogue& catalogue = catalogue_it->second;

            const std::vector<std::string>* members = nullptr;
            // "default" is taken before sets and permissions, so neither can use that name. An
            // empty default set, as "fs" has, grants nothing and raises no error.
            if (identifier == "default")
                members = &catalogue.default_members;
            else if (auto it = catalogue.sets.find(identifier); it != catalogue.sets.end())
                members = &it->second.members;
            if (members != nullptr) {
                for (const std::string& member : *members) {
                    // The last colon splits, since catalogue keys may hold one:
                    // "core:window:default" gives "core:window" and "default". A member without a
                    // colon belongs to the current catalogue.
                    size_t colon = member.rfind(':');
                    if (colon == std::string::npos)
                        expand(catalogue_key, member, added, depth + 1);
                    else
                        expand(member.substr(0, colon), member.substr(colon + 1), added, depth + 1);
                }
                return;
            }

            auto permission_it = catalogue.permissions.find(identifier);
            if (permission_it == catalogue.permissions.end())
                throw std::runtime_error("unknown permission " + catalogue_key + ":" + identifier);
            const Permission& permission = permission_it->second;
            std::string module = module_of(catalogue_key);

            // A copy, so the entry's additions do not leak into the catalogue's definition. Having
            // no scope stays distinct from having an empty one.
            std::optional<Scope> scope = permission.scope;
            if (!added.empty()) {
                if (!scope)
                    scope.emplace();
                scope->allow.insert(scope->allow.end(), added.begin(), added.end());
            }
            // Without commands there is nothing to attach a grant to, so the values join the
            // module's global scope. Repeated picks append again; duplicates are not removed.
            if (permission.commands_allow.empty() && permission.commands_deny.empty()) {
                if (scope) {
                    Scope& global = set.global_scopes[module];
                    global.allow.insert(global.allow.end(), scope->allow.begin(), scope->allow.end());
                    global.deny.insert(global.deny.end(), scope->deny.begin(), scope->deny.end());
                }
                return;
            }
            std::optional<int> scope_id;
            // One stored scope serves the whole permission: the three commands of
            // "allow-write-file" share a single id. Without a scope the grant carries no id.
            if (scope) {
                scope_id = next_scope_id++;
                set.command_scopes[*scope_id] = *scope;
            }
            Grant grant{ExecutionContext::Local, capability.windows, {}, scope_id};
            for (const auto& command : permission.commands_allow)
                set.allowed["plugin:" + module + "|" + command].push_back(grant);
            // The denial carries the same window patterns, so it holds only for the windows of
            // this capability.
            for (const auto& command : permission.commands_deny)
                set.denied["plugin:" + module + "|" + command].push_back(grant);
        };

    for (const CapabilityEntry& entry : capability.permissions) {
        size_t colon = entry.permission.rfind(':');
        if (colon == std::string::npos)
            throw std::runtime_error("permission without a catalogue: " + entry.permission);
        // "core:window:allow-close" is looked up as "allow-close" in "core:window" and ends as a
        // grant under "plugin:window|close".
        expand(entry.permission.substr(0, colon), entry.permission.substr(colon + 1), entry.added_allow, 0);
    }
    set.app_permissions = false;
    return set;
}

std::optional<std::vector<const Grant*>> PermissionSet::check(std::string_view key, std::string_view label) const {
    // One matching pattern is enough; a grant with no window patterns never applies.
    auto applies = [&](const Grant& grant) {
        if (grant.context != ExecutionContext::Local)
            return false;
        for (const auto& pattern : grant.windows)
            if (label_matches(pattern, label))
                return true;
        return false;
    };
    // Denials come first, so a single one that applies outweighs any number of allowing grants.
    // One meant for other windows is passed over.
    if (auto denied_it = denied.find(std::string(key)); denied_it != denied.end())
        for (const Grant& grant : denied_it->second)
            if (applies(grant))
                return std::nullopt;
    auto it = allowed.find(std::string(key));
    if (it == allowed.end())
        return std::nullopt;
    std::vector<const Grant*> grants;
    for (const Grant& grant : it->second)
        if (applies(grant))
            grants.push_back(&grant);
    // An unknown command and one granted only to other windows are refused alike, so a returned
    // list is never empty.
    if (grants.empty())
        return std::nullopt;
    return grants;
}

// Gathers copies, allow and deny side by side; weighing one against the other is left to the
// caller.
Scope PermissionSet::scopes_for(std::string_view plugin, const std::vector<const Grant*>& grants) const {
    Scope scope;
    for (const Grant* grant : grants) {
        // A grant without a scope adds nothing here, but the plugin-wide values below still apply
        // to it.
        if (!grant->scope_id)
            continue;
        if (auto it = command_scopes.find(*grant->scope_id); it != command_scopes.end()) {
            scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
            scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
        }
    }
    // `plugin` is the bare module name, "window" and not "core:window", as that is how the global
    // scopes were stored.
    if (auto it = global_scopes.find(std::string(plugin)); it != global_scopes.end()) {
        scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
        scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
    }
    return scope;
}

}  // namespace pelmor::shell
