// pelmor-invoke: a headless driver of the back end for tests and reviewers.
//
// Reads one JSON object a line on standard input, {"cmd": NAME, "args": {...}}, runs it through
// the same dispatch_command as the window, and prints one JSON line per event
// ({"event": NAME, "payload": ...}) and per answer ({"ok": VALUE} or {"err": TEXT}), in the
// order the window would receive them. By default each answer is awaited before the next line
// is read; with --concurrent, commands start as they come and all answers are awaited at the
// end of input. The store file is taken from PELMOR_DATA_DIR, like the application's.
//
// With --command-table it runs nothing and prints the command table instead, one JSON line a
// command: {"command": NAME, "args": [{"key": KEY, "required": BOOL}, ...]}, the arguments in
// their declared order; a record argument adds "members", the members its reader reads in the
// same form (a member holding a record, or a list of records, has its own "members"). The
// page's side of the contract is checked against it.
//
// With --error-prefixes it prints the beginnings of failure texts the page reads, one JSON line
// each: {"name": NAME, "text": TEXT} (app/error_prefixes.h), for the same check.

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "app/dispatch.h"
#include "app/error_prefixes.h"
#include "core/json_reader.h"
#include "core/settings.h"
#include "core/warning.h"
#include "platform/crypto/core_dumps.h"
#include "platform/crypto/secret_bytes.h"

namespace {

using pelmor::command::OrderedJson;

// Serialises every line written to standard output.
class Printer {
public:
    void print(const OrderedJson& line) {
        std::string text = line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        std::lock_guard lock(m_mutex);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex m_mutex;
};

class PrintingEvents final : public pelmor::command::EventSink {
public:
    explicit PrintingEvents(Printer& printer) : m_printer(printer) {}
    void emit(std::string_view event, const OrderedJson& payload) override {
        OrderedJson line;
        line["event"] = std::string(event);
        line["payload"] = payload;
        m_printer.print(line);
    }

private:
    Printer& m_printer;
};

// Counts the commands that have not answered yet.
class Outstanding {
public:
    void add() {
        std::lock_guard lock(m_mutex);
        ++m_count;
    }
    void done() {
        std::lock_guard lock(m_mutex);
        --m_count;
        m_changed.notify_all();
    }
    void wait_for_none() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_count = 0;
};

OrderedJson member_list(std::span<const pelmor::json_reader::MemberShape> members) {
    OrderedJson list = OrderedJson::array();
    for (const pelmor::json_reader::MemberShape& member : members) {
        OrderedJson entry{{"key", std::string(member.name)},
                          {"required", member.presence == pelmor::json_reader::Presence::Required}};
        if (!member.members().empty())
            entry["members"] = member_list(member.members());
        list.push_back(std::move(entry));
    }
    return list;
}

void print_command_table(Printer& printer) {
    for (const pelmor::command::CommandDef& command : pelmor::app::command_table()) {
        OrderedJson args = OrderedJson::array();
        for (const pelmor::command::ArgSpec& spec : command.args) {
            const bool required = !pelmor::command::is_optional(spec.type);
            OrderedJson arg{{"key", std::string(spec.key)}, {"required", required}};
            if (spec.record != nullptr)
                arg["members"] = member_list(spec.record->members);
            args.push_back(std::move(arg));
        }
        printer.print(OrderedJson{{"command", std::string(command.name)}, {"args", std::move(args)}});
    }
}

void print_error_prefixes(Printer& printer) {
    for (const pelmor::app::ErrorPrefix& prefix : pelmor::app::error_prefixes())
        printer.print(OrderedJson{{"name", std::string(prefix.name)}, {"text", std::string(prefix.text)}});
}

}  // namespace

int main(int argc, char** argv) {
    // The driver unseals databases and handles keys like the program: no core dumps either.
    if (!pelmor::crypto::forbid_core_dumps())
        pelmor::warn("core dumps could not be turned off");
    bool concurrent = false;
    bool table = false;
    bool prefixes = false;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--concurrent") {
            concurrent = true;
        } else if (flag == "--command-table" && argc == 2) {
            table = true;
        } else if (flag == "--error-prefixes" && argc == 2) {
            prefixes = true;
        } else {
            std::fprintf(stderr, "usage: pelmor-invoke [--concurrent] < requests.jsonl\n"
                                 "       pelmor-invoke --command-table\n"
                                 "       pelmor-invoke --error-prefixes\n");
            return 2;
        }
    }

    Printer printer;
    if (table) {
        print_command_table(printer);
        return 0;
    }
    if (prefixes) {
        print_error_prefixes(printer);
        return 0;
    }
    Outstanding outstanding;
    pelmor::command::AppHandle app{std::make_shared<PrintingEvents>(printer), pelmor::settings::data_dir()};

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        pelmor::command::Json request;
        try {
            request = pelmor::json_reader::parse_arguments(line);
        } catch (const std::exception& e) {
            printer.print(OrderedJson{{"err", "invalid request line: " + pelmor::json_reader::parse_error_text(e)}});
            continue;
        }
        if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
            printer.print(OrderedJson{{"err", "invalid request line: expected {\"cmd\": NAME, \"args\": {...}}"}});
            continue;
        }
        pelmor::command::Invoke invoke;
        invoke.name = request["cmd"].get<std::string>();
        invoke.args = request.contains("args") ? request["args"] : pelmor::command::Json::object();
        invoke.app = app;
        outstanding.add();
        invoke.answer = std::make_shared<pelmor::command::AnswerChannel>([&](pelmor::command::Answer answer) {
            if (answer.ok)
                printer.print(OrderedJson{{"ok", std::move(answer.value)}});
            else
                printer.print(OrderedJson{{"err", std::move(answer.error)}});
            outstanding.done();
        });
        // The request may carry keys or phrases: keep no copy beyond the command's own.
        pelmor::command::wipe_json_strings(request);
        pelmor::crypto::secure_wipe(line.data(), line.size());
        std::string name = invoke.name;
        if (!pelmor::app::dispatch_command(std::move(invoke))) {
            printer.print(OrderedJson{{"err", pelmor::command::command_not_found(name)}});
            outstanding.done();
        }
        if (!concurrent)
            outstanding.wait_for_none();
    }
    outstanding.wait_for_none();
    std::fflush(stdout);
    // Runtime threads may still be idle-waiting; end without running static destructors under them.
    _exit(0);
}
