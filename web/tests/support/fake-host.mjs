// A stand-in for the desktop host's `window.vespolin`, installed before any page script.
// It records every call and answers from a table of replies that the test can change at
// any time. A reply is {ok: value} (resolve), {error: value} (reject) or {hold: true}
// (parked until the test releases it, in any order). A call without a reply rejects with a
// plain text, as the host does for an unknown command; the dialogs answer as a user who
// cancels until the test gives them a reply.
//
// Events work as in the host: `listen` is answered by the reply of `event:listen` (null
// unless the test sets one, so it can be held back too) and resolves with the unlisten
// function; it is recorded in `subscriptions`, not among the calls. `emit` delivers a
// payload to every handler registered for the event at that moment.

function installFakeHost(replies) {
  const calls = [];
  const subscriptions = [];
  const parked = [];
  const handlers = new Map();
  const table = {
    'event:listen': { ok: null },
    'dialog:ask': { ok: false },
    'dialog:message': { ok: null },
    'dialog:open': { ok: null },
    'dialog:save': { ok: null },
    ...replies,
  };

  function settle(reply, resolve, reject) {
    if ('error' in reply) reject(reply.error);
    else resolve(reply.ok);
  }

  function answer(name) {
    return new Promise((resolve, reject) => {
      const reply = table[name];
      if (!reply) reject(`unknown command ${name}`);
      else if (reply.hold) parked.push({ name, resolve, reject });
      else settle(reply, resolve, reject);
    });
  }

  function invoke(name, args) {
    const sent = args ?? {};
    calls.push({ name, args: structuredClone(sent), keys: Object.keys(sent) });
    return answer(name);
  }

  async function listen(event, handler) {
    subscriptions.push(event);
    await answer('event:listen');
    const entry = { handler };
    if (!handlers.has(event)) handlers.set(event, new Set());
    handlers.get(event).add(entry);
    return () => handlers.get(event).delete(entry);
  }

  function convertFileSrc(path) {
    return 'vespolin-file://localhost' + String(path).split('/').map(encodeURIComponent).join('/');
  }

  window.vespolin = { invoke, listen, convertFileSrc };

  window.fakeHost = {
    calls,
    subscriptions,
    setReply(name, reply) {
      table[name] = reply;
    },
    parkedCount(name) {
      return parked.filter((call) => call.name === name).length;
    },
    /** Settles the parked call of `name` at `index` (0: the oldest, -1: the newest) with `reply`. */
    release(name, reply, index = 0) {
      const ofName = parked.filter((call) => call.name === name);
      const call = ofName.at(index);
      if (!call) throw new Error(`no parked call of ${name} at ${index} (${ofName.length} parked)`);
      parked.splice(parked.indexOf(call), 1);
      settle(reply, call.resolve, call.reject);
    },
    emit(event, payload) {
      for (const { handler } of [...(handlers.get(event) ?? [])]) handler(structuredClone(payload));
    },
    listenerCount(event) {
      return handlers.get(event)?.size ?? 0;
    },
  };
}

/** Adds the fake host to every document the page loads, starting from `replies`; resolves with its undo. */
export function addFakeHost(page, replies = {}) {
  return page.addInitScript(installFakeHost, replies);
}

/** The calls the page has made so far, optionally only those of one name. */
export function hostCalls(page, name) {
  return page.evaluate((only) => window.fakeHost.calls.filter((call) => !only || call.name === only), name);
}

export function setReply(page, name, reply) {
  return page.evaluate(([n, r]) => window.fakeHost.setReply(n, r), [name, reply]);
}

/** Settles a parked call of `name`: the oldest by default, any other by its index among them. */
export function release(page, name, reply, index = 0) {
  return page.evaluate(([n, r, i]) => window.fakeHost.release(n, r, i), [name, reply, index]);
}

/** Waits until `count` calls of `name` are parked. */
export function waitForParked(page, name, count = 1) {
  return page.waitForFunction(([n, c]) => window.fakeHost.parkedCount(n) >= c, [name, count]);
}

/** Waits until the page has made at least `count` calls of `name`. */
export function waitForCalls(page, name, count = 1) {
  return page.waitForFunction(
    ([n, c]) => window.fakeHost.calls.filter((call) => call.name === n).length >= c, [name, count]);
}

/** Sends an event to the page's handlers, as the host delivers it. */
export function emit(page, event, payload) {
  return page.evaluate(([e, p]) => window.fakeHost.emit(e, p), [event, payload]);
}

export function listenerCount(page, event) {
  return page.evaluate((e) => window.fakeHost.listenerCount(e), event);
}

/** The library and dialog calls so far, without the loads of the main layout once a library is open. */
export async function libraryCalls(page) {
  return (await hostCalls(page)).filter((call) => call.name.startsWith('library_') || call.name.startsWith('dialog:'));
}
