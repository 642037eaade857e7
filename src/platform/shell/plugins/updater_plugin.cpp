// The updater plugin: "check" finds an offer (it asks no server unless a key and an endpoint are
// configured), "download_and_install" installs it with progress events ("updater://progress"
// {downloaded, contentLength}). Network work runs on the runtime's
// pool for blocking work, never on the GTK main thread.

#include <mutex>

#include "platform/runtime/runtime.h"
#include "platform/shell/plugins/plugins.h"
#include "platform/shell/plugins/updater.h"

namespace pelmor::shell {
using OrderedJson = nlohmann::ordered_json;

namespace {

// 64 KiB, or 65536 bytes, between progress events, so that a large package does not flood the page
// with them.
constexpr uint64_t PROGRESS_STEP = 64u << 10;

// What setup and the two commands share. The commands run on pool threads, perhaps at the same
// time, so every field is read and written under `mutex`. The lock is not held during network
// work.
struct UpdaterState {
    std::mutex mutex;
    std::string endpoint;
    std::string public_key;
    std::string current_version;
    std::optional<updater::Offer> offer;  // the last check's answer
};

// Links the page's commands to the updater functions. "check" must find an offer before
// "download_and_install" has anything to do: the offer stays in the shared state, and the page
// never passes a URL or signature back.
class UpdaterPlugin final : public Plugin {
public:
    std::string_view name() const override { return "updater"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    // Copies the settings out of the configuration. Only the first endpoint is used. A missing or
    // wrongly typed setting leaves its field empty, which "check" later reports as not configured.
    void setup(const ApplicationContext& context) override {
        std::lock_guard lock(m_state->mutex);
        m_state->current_version = context.config.version;
        const auto& config = context.config.plugins;
        if (config.contains("updater")) {
            const auto& updater = config["updater"];
            if (updater.contains("endpoints") && updater["endpoints"].is_array() && !updater["endpoints"].empty() &&
                updater["endpoints"][0].is_string())
                m_state->endpoint = updater["endpoints"][0].get<std::string>();
            if (updater.contains("pubkey") && updater["pubkey"].is_string())
                m_state->public_key = updater["pubkey"].get<std::string>();
        }
    }

    void invoke(PluginCall call) override {
        // Read from `call` before it is moved into the job. The job holds a reference to the state
        // too, so it does not need the plugin to stay alive.
        Handler handler = plugin_command(COMMANDS, call.command).handler;
        // Network work stays off the GTK main thread, and fences itself there.
        runtime::Runtime::shared().spawn_blocking([state = m_state, handler, call = std::move(call)] {
            run_fenced(*call.answer, [&] { handler(*state, call); });
        });
    }

private:
    using Handler = void (*)(UpdaterState& state, const PluginCall& call);

    static void check(UpdaterState& state, const PluginCall& call) {
        std::string endpoint, current, public_key;
        {
            // Takes copies and lets go of the lock, so a slow server does not block another
            // command that needs the state.
            std::lock_guard lock(state.mutex);
            endpoint = updater::expand_endpoint(state.endpoint, state.current_version);
            current = state.current_version;
            public_key = state.public_key;
        }
        // The lambda gives TRY a place to return to, so that every failure reaches the single
        // reject below. Configuration is tested before transport: a blank endpoint should read as
        // "not configured", not as a URL without https.
        auto offer = [&]() -> Result<std::optional<updater::Offer>> {
            (void)TRY(updater::check_configuration(endpoint, public_key));
            (void)TRY(updater::check_transport(endpoint));
            std::string manifest = TRY(updater::http_fetch(updater::LARGEST_MANIFEST)(endpoint, {}));
            return updater::read_manifest(manifest, current);
        }();
        if (!offer)
            return call.answer->reject(offer.error().message);
        // Held until the answer is built, so the fields sent to the page belong to the offer just
        // stored, even if another check finishes now.
        std::lock_guard lock(state.mutex);
        // Also stores "none": after a check that finds nothing newer, an earlier offer can no
        // longer be installed. A failed check returns above and leaves the stored offer as it was.
        state.offer = *offer;
        if (!state.offer)
            return call.answer->resolve(nullptr);
        OrderedJson answer;
        answer["version"] = state.offer->version;
        answer["currentVersion"] = state.offer->current_version;
        answer["date"] = state.offer->date;
        answer["body"] = state.offer->body;
        call.answer->resolve(std::move(answer));
    }

    // Works on its own copy of the offer, so a check that ends during the download does not change
    // what is being installed.
    static void install(UpdaterState& state, const PluginCall& call) {
        std::optional<updater::Offer> offer;
        std::string public_key;
        {
            std::lock_guard lock(state.mutex);
            offer = state.offer;
            public_key = state.public_key;
        }
        if (!offer)
            return call.answer->reject("no update to install: check for updates first");
        uint64_t reported = 0;
        auto progress = [&](uint64_t downloaded, std::optional<uint64_t> total) {
            // Skips a report less than one step after the last, unless the download is complete.
            // With a total of 100000, a call at 40000 is skipped, 70000 is sent, and 100000 is
            // sent although only 30000 have come since. Without a known total only the step
            // counts, so the last bytes may go unreported.
            if (downloaded < reported + PROGRESS_STEP && (!total || downloaded < *total))
                return;
            reported = downloaded;
            OrderedJson payload;
            payload["downloaded"] = downloaded;
            // Null tells the page that the server gave no size.
            payload["contentLength"] = total ? OrderedJson(*total) : OrderedJson(nullptr);
            call.app.emit("updater://progress", payload);
        };
        // `progress` refers to locals of this function, so it may be called only until
        // download_and_install returns.
        auto installed = updater::download_and_install(*offer, public_key, executable_path(),
                                                       updater::http_fetch(updater::LARGEST_PACKAGE), progress);
        if (!installed)
            return call.answer->reject(installed.error().message);
        // Sent once the new executable is in place. The running process is still the old program
        // until it is started again.
        call.answer->resolve(nullptr);
    }

    static constexpr PluginCommand<Handler> COMMANDS[] = {{"check", NO_PLUGIN_ARGS, check},
                                                          {"download_and_install", NO_PLUGIN_ARGS, install}};
    static_assert(distinct_names(COMMANDS));
    // Shared with the jobs, which may still be running when the plugin is destroyed.
    std::shared_ptr<UpdaterState> m_state = std::make_shared<UpdaterState>();
};

}  // namespace

std::unique_ptr<Plugin> updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace pelmor::shell
