// A stand-in for the desktop host's `window.vespolin`, installed before any page script.
// It records every call and answers from a table of replies that the test can change at
// any time. A reply is {ok: value} (resolve), {error: value} (reject) or {hold: true}
// (parked until the test releases it). A call without a reply rejects with a plain text,
// as the host does for an unknown command.

function installFakeHost(replies) {
  const calls = [];
  const parked = [];
  const table = { ...replies };

  function settle(reply, resolve, reject) {
    if ('error' in reply) reject(reply.error);
    else resolve(reply.ok);
  }

  window.vespolin = {
    invoke(name, args) {
      const sent = args ?? {};
      calls.push({ name, args: structuredClone(sent), keys: Object.keys(sent) });
      return new Promise((resolve, reject) => {
        const reply = table[name];
        if (!reply) reject(`unknown command ${name}`);
        else if (reply.hold) parked.push({ name, resolve, reject });
        else settle(reply, resolve, reject);
      });
    },
  };

  window.fakeHost = {
    calls,
    setReply(name, reply) {
      table[name] = reply;
    },
    parkedCount(name) {
      return parked.filter((call) => call.name === name).length;
    },
    /** Settles the oldest parked call of `name` with `reply`. */
    release(name, reply) {
      const index = parked.findIndex((call) => call.name === name);
      if (index < 0) throw new Error(`no parked call of ${name}`);
      const [call] = parked.splice(index, 1);
      settle(reply, call.resolve, call.reject);
    },
  };
}

/** Adds the fake host to every document the page loads, starting from `replies`. */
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

export function release(page, name, reply) {
  return page.evaluate(([n, r]) => window.fakeHost.release(n, r), [name, reply]);
}

/** Waits until a call of `name` is parked. */
export function waitForParked(page, name) {
  return page.waitForFunction((n) => window.fakeHost.parkedCount(n) > 0, name);
}
