/*
 * Carries calls, answers and events between the page and the shell as JSON text. The injected
 * script numbers each call and posts its body whole or in pieces; `BodyPieces` joins pieces under
 * a byte limit, `parse_bridge_request` checks the text and turns it into a request, and
 * `CallOrder` hands requests on in the order of arrival even when they were read out of order.
 * Answers and events go back as envelopes, cut to size by `delivery_arguments` and joined again by
 * the script's `deliver`. The call's id runs through the whole path and picks the promise to
 * settle.
 */
#include "platform/shell/bridge.h"

#include <limits>

#include <glib.h>

#include "core/json_reader.h"
#include "core/text.h"

namespace pelmor::shell {

// The view points at static storage, so it stays valid for the life of the process. The script
// does nothing in a frame, in a window that already has the bridge, or where the message channel
// is missing.
std::string_view bridge_script() {
    // Captures the message handler before any page script runs; the delivery function and the
    // bridge object are non-writable so a page script cannot swap them after the fact.
    static constexpr std::string_view SCRIPT = R"JS((function () {
  'use strict';
  if (window.__PELMOR_BRIDGE__ || window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.pelmor;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var pending = new Map();
  var nextCall = 1;
  var listeners = new Map();
  var nextListener = 1;

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== 'string') { reject('invalid command name'); return; }
      if (args === undefined || args === null) args = {};
      var id = nextCall++;
      var text;
      try {
        text = JSON.stringify({ cmd: cmd, args: args });
      } catch (e) {
        reject(String((e && e.message) || e));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      post({ id: id, body: text });
    });
  }

  // For arguments the page has already written as JSON text, in pieces (a large value written a
  // slice at a time, so that no single task of the page's thread holds it long). Every piece but
  // the last goes as {id, piece}, a task apart; the last as {id, body}, and the shell reads the
  // joined text as any other body. The command name comes last, so a name inside the text never
  // stands for it.
  function invokePieces(cmd, pieces) {
    return new Promise(function (resolve, reject) {
      if (typeof cmd !== 'string') { reject('invalid command name'); return; }
      if (!Array.isArray(pieces) || pieces.length === 0 ||
          !pieces.every(function (p) { return typeof p === 'string'; })) {
        reject('invalid invoke: expected the arguments as pieces of text');
        return;
      }
      var id = nextCall++;
      var last = pieces.length - 1;
      var next = 0;
      pending.set(id, { resolve: resolve, reject: reject });
      (function send() {
        var text = (next === 0 ? '{"args":' : '') + pieces[next];
        if (next === last) {
          post({ id: id, body: text + ',"cmd":' + JSON.stringify(cmd) + '}' });
          return;
        }
        post({ id: id, piece: text });
        next++;
        setTimeout(send, 0);
      })();
    });
  }

  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function')
      throw new TypeError('listen(event: string, handler: function)');
    var id = nextListener++;
    listeners.set(id, { event: event, handler: handler });
    invoke('plugin:event|listen', { event: event, handler: id }).catch(function (error) {
      listeners.delete(id);
      console.error(error);
    });
    return id;
  }

  function unlisten(id) {
    var listener = listeners.get(id);
    if (!listener) return;
    listeners.delete(id);
    invoke('plugin:event|unlisten', { event: listener.event, eventId: id }).catch(function () {});
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload })
      .then(function () {});
  }

  // A long envelope comes in pieces, one after another, each in a call of its own: every piece but
  // the last is kept until the last comes.
  var pieces = [];
  function deliver(text, more) {
    if (typeof text !== 'string') return;
    if (more === true) { pieces.push(text); return; }
    if (pieces.length > 0) {
      pieces.push(text);
      text = pieces.join('');
      pieces = [];
    }
    var message;
    try { message = JSON.parse(text); } catch (e) { return; }
    if (message.kind === 'answer') {
      var call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value); else call.reject(message.error);
    } else if (message.kind === 'event') {
      Array.from(listeners.values()).forEach(function (listener) {
        if (listener.event !== message.event) return;
        try { listener.handler(message.payload); } catch (e) { console.error(e); }
      });
    }
  }

  Object.defineProperty(window, '__PELMOR_DELIVER__', { value: deliver });
  Object.defineProperty(window, '__PELMOR_BRIDGE__', {
    value: Object.freeze({ invoke: invoke, invokePieces: invokePieces, listen: listen, unlisten: unlisten, emit: emit })
  });
})();
)JS";
    return SCRIPT;
}

std::string_view content_security_policy() {
    // Everything from the app's own origin only. The analytics view compiles WebAssembly
    // ('wasm-unsafe-eval') and runs its engine in a module worker loaded from that origin, which
    // default-src admits; blob: workers are not admitted, so the view starts its worker from a
    // file. Inline styles are for the data grids, which set theirs from script.
    return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:";
}

// Checks run from the cheapest claim to the most specific: nesting, JSON syntax, a string `cmd`,
// then the shape of `args`. The first one that fails decides the error text.
Result<BridgeRequest> parse_bridge_request(uint64_t id, std::string_view body) {
    // Must come before the parse, so that text nested too deeply is never built into a tree.
    if (auto nesting = json_reader::check_nesting(body); !nesting)
        return fail_text("invalid invoke: the arguments are " + nesting.error().message);
    command::Json message = command::Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded())
        return fail_text("invalid invoke: the arguments are not valid JSON");
    // When a key occurs twice the parser keeps the later value. `invokePieces` relies on this: in
    // `{"args":{},"cmd":"a","cmd":"b"}` the name is `b`, the one the script itself wrote last.
    auto cmd = message.is_object() ? message.find("cmd") : message.end();
    if (!message.is_object() || cmd == message.end() || !cmd->is_string())
        return fail_text("invalid invoke: expected a command name");
    BridgeRequest request;
    request.id = id;
    request.cmd = cmd->get<std::string>();
    // Missing and null arguments both become an empty object, so a successful request has an
    // object in `args` whatever the page left out.
    auto args = message.find("args");
    if (args == message.end() || args->is_null())
        request.args = command::Json::object();
    else if (args->is_object())
        request.args = std::move(*args);
    else
        return fail_text("invalid invoke: the arguments of " + shown_value(request.cmd) + " must be an object");
    return request;
}

// The limit covers the text held for all unfinished bodies together, not each body alone. With a
// limit of 10 and 4 bytes held for A and 3 for B, a further 4 bytes for A exceed the 3 left: A is
// marked, its 4 bytes are released and `m_held` drops to 3, so B can go on.
void BodyPieces::add(uint64_t id, std::string_view piece) {
    Body& body = m_bodies[id];
    if (body.too_large)
        return;
    // Compared by subtraction, which cannot wrap because `m_held` never passes the limit; adding
    // the sizes first could overflow.
    if (piece.size() > m_max_bytes - m_held) {
        body.too_large = true;
        // Taken off the count before the text is emptied. `finish` later subtracts the size of an
        // empty text, so the bytes are not released twice.
        m_held -= body.text.size();
        body.text = std::string();
        return;
    }
    body.text.append(piece);
    m_held += piece.size();
}

// Answers nullopt when no earlier piece came under this id: `last` is then the whole body and is
// left to the caller, neither copied nor measured here.
std::optional<Result<std::string>> BodyPieces::finish(uint64_t id, std::string_view last) {
    auto found = m_bodies.find(id);
    if (found == m_bodies.end())
        return std::nullopt;
    // The last piece passes the same limit as the others. The entry already exists, so `add`
    // inserts nothing and `found` stays valid.
    add(id, last);
    Body body = std::move(found->second);
    m_bodies.erase(found);
    m_held -= body.text.size();
    if (body.too_large)
        return Result<std::string>(fail_text("invalid invoke: the arguments are larger than " +
                                             std::to_string(m_max_bytes / (1024 * 1024)) + " MiB"));
    return Result<std::string>(std::move(body.text));
}

// Returns a place that keeps its meaning while the queue shrinks at the front: with
// `m_first_place` at 5 and two calls waiting, the new one gets 5 + 3 - 1 = 7.
uint64_t CallOrder::arrive(uint64_t id) {
    m_calls.push_back(Call{id, std::nullopt});
    return m_first_place + m_calls.size() - 1;
}

// Stores the request, then dispatches from the front up to the first call still unread. With
// places 5, 6 and 7 waiting, reading 6 dispatches nothing; reading 5 then dispatches 5 and 6 and
// stops at 7. A request that failed to parse counts as read, so it takes its turn and does not
// hold up those behind it.
void CallOrder::read(uint64_t place, Result<BridgeRequest> request) {
    // Ignores a place already dispatched or not handed out yet. The first test also keeps the
    // unsigned subtraction from wrapping.
    if (place < m_first_place || place - m_first_place >= m_calls.size())
        return;
    m_calls[place - m_first_place].request = std::move(request);
    while (!m_calls.empty() && m_calls.front().request) {
        // The call leaves the queue and the first place moves on before the dispatch, so a
        // dispatch that calls back into `arrive` or `read` finds queue and places in step.
        Call next = std::move(m_calls.front());
        m_calls.pop_front();
        ++m_first_place;
        m_dispatch(next.id, std::move(*next.request));
    }
}

namespace {

std::string dump(const command::OrderedJson& value) {
    // Invalid UTF-8 in a value becomes U+FFFD instead of an exception on the main thread.
    return value.dump(-1, ' ', /*ensure_ascii=*/false, command::OrderedJson::error_handler_t::replace);
}

}  // namespace

std::string answer_envelope(uint64_t id, command::Answer answer) {
    command::OrderedJson envelope;
    envelope["kind"] = "answer";
    envelope["id"] = id;
    envelope["ok"] = answer.ok;
    // Writes just one of the two fields; `deliver` resolves the promise with `value` or rejects it
    // with `error` according to `ok`.
    if (answer.ok)
        envelope["value"] = std::move(answer.value);
    else
        envelope["error"] = std::move(answer.error);
    return dump(envelope);
}

std::string event_envelope(std::string_view event, const command::OrderedJson& payload) {
    command::OrderedJson envelope;
    envelope["kind"] = "event";
    envelope["event"] = std::string(event);
    envelope["payload"] = payload;
    return dump(envelope);
}

// Cuts the envelope into pieces of at most `most` bytes, in the order they must be delivered. With
// `most` at 4, "abcé" (5 bytes) would split the é, so the pieces are "abc" and "é". `most` must be
// above zero, or the loop would not advance. An empty envelope still gives one empty piece.
Delivery delivery_arguments(const std::string& envelope, size_t most) {
    Delivery pieces;
    std::string_view rest = envelope;
    for (;;) {
        size_t cut = rest.size();
        if (cut > most) {
            // Back over the continuation bytes (10xxxxxx) of a character the cut would split.
            cut = most;
            while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80)
                --cut;
            // Reached when the first character is longer than `most`; cutting inside it keeps the
            // loop moving. With valid UTF-8 and `most` of 4 or more this cannot happen.
            if (cut == 0)
                cut = most;
        }
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        // The slice has no terminating zero; `g_strndup` makes a copy with one and the variant
        // takes that copy over.
        g_variant_builder_add(&builder, "{sv}", "m", g_variant_new_take_string(g_strndup(rest.data(), cut)));
        // The builder returns a floating reference; sinking it makes the piece its owner, and
        // `g_variant_unref` releases it.
        pieces.emplace_back(g_variant_ref_sink(g_variant_builder_end(&builder)), g_variant_unref);
        rest.remove_prefix(cut);
        if (rest.empty())
            return pieces;
    }
}

bool is_app_uri(std::string_view uri) {
    if (!uri.starts_with(ORIGIN))
        return false;
    // A matching prefix is not enough: the origin followed by `.example` or `:81` names another
    // origin. What follows must be nothing or start a path, query or fragment.
    uri.remove_prefix(ORIGIN.size());
    return uri.empty() || uri.front() == '/' || uri.front() == '?' || uri.front() == '#';
}

// Accepts ASCII letters, digits and `-/:_` only, whatever the locale: `sync:done` passes, while
// `sync done`, `sync.done` and the empty name do not.
bool is_valid_event_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Splits at the first bar: `plugin:event|listen` gives `event` and `listen`, and `plugin:a|b|c`
// gives `a` and `b|c`. The parts are copies and do not depend on `key` afterwards.
std::optional<PluginKey> split_plugin_key(std::string_view key) {
    constexpr std::string_view PREFIX = "plugin:";
    if (!key.starts_with(PREFIX))
        return std::nullopt;
    key.remove_prefix(PREFIX.size());
    size_t bar = key.find('|');
    // Both sides must have text, so `plugin:|listen` and `plugin:event|` are refused.
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == key.size())
        return std::nullopt;
    return PluginKey{std::string(key.substr(0, bar)), std::string(key.substr(bar + 1))};
}

}  // namespace pelmor::shell
