/*
 * Holds the page's end of the channel as script text. invoke() serialises a call, posts it, waits
 * for the reply envelope, then returns its value or throws its error. listen() records the handler
 * before asking the host for the event, so none sent after the host's answer is missed, and takes
 * it out again if that call fails. deliver() parses a payload once and passes the same value to a
 * snapshot of the handlers, so a handler may add or remove listeners meanwhile, and one that
 * throws does not stop the others.
 */
#include "host/bridge_script.h"

namespace vespolin::host {

// Calls travel as {name, args: JSON text} (or {name, bytes: Base64 text}); the
// host answers with an envelope {ok, value} / {ok: false, error} as JSON text.
// Payloads of events arrive as JSON text too: data, never script.
const std::string_view kBridgeScript = R"js(
(() => {
  if (window.vespolin) return;
  const channel = window.webkit.messageHandlers.vespolin;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const handlers = new Map();

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  async function invoke(name, args) {
    const message = args instanceof Uint8Array
      ? { name: String(name), bytes: toBase64(args) }
      : { name: String(name), args: stringify(args === undefined ? {} : args) };
    const envelope = parse(await channel.postMessage(message));
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  }

  async function listen(event, handler) {
    const name = String(event);
    let set = handlers.get(name);
    if (!set) {
      set = new Set();
      handlers.set(name, set);
    }
    const entry = { handler };
    set.add(entry);
    try {
      await invoke('event:listen', { event: name });
    } catch (error) {
      set.delete(entry);
      throw error;
    }
    return () => { set.delete(entry); };
  }

  function convertFileSrc(path) {
    return 'vespolin-file://localhost' +
      String(path).split('/').map(encodeURIComponent).join('/');
  }

  function deliver(event, payload) {
    const set = handlers.get(event);
    if (!set) return;
    const value = parse(payload);
    for (const { handler } of [...set]) {
      try {
        handler(value);
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, '__vespolinDeliverEvent', { value: deliver });
  Object.defineProperty(window, 'vespolin', {
    value: Object.freeze({ invoke, listen, convertFileSrc }),
    enumerable: true,
  });
})();
)js";

// The property name must match the one kBridgeScript defines, or no event reaches a handler.
// `payload` has to be valid JSON text, because deliver() parses it.
const std::string_view kDeliverEventCall = "window.__vespolinDeliverEvent(event, payload);";

}  // namespace vespolin::host
