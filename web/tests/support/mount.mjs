// Mounts one component of the page on its own in the harness, inside a box of a fixed size,
// with its properties given as data. Each callback property named in `callbacks` becomes a
// recorder: its calls are counted in `window.callbackCalls[name]`.
export function mountComponent(page, name, props = {}, { callbacks = [], width = 900, height = 640 } = {}) {
  return page.evaluate(
    ([component, data, recorded, size]) => {
      window.callbackCalls ??= {};
      const props = { ...data };
      for (const callback of recorded) {
        window.callbackCalls[callback] = 0;
        props[callback] = () => (window.callbackCalls[callback] += 1);
      }
      const target = document.createElement('div');
      target.className = 'mounted';
      Object.assign(target.style, {
        display: 'flex',
        flexDirection: 'column',
        width: `${size.width}px`,
        height: `${size.height}px`,
      });
      document.body.append(target);
      const { views, editor } = window;
      views.mount(views[component] ?? editor[component], { target, props });
      views.flushSync();
    },
    [name, props, callbacks, { width, height }],
  );
}

/** How often the recorded callback `name` of the mounted component has been called. */
export function callbackCount(page, name) {
  return page.evaluate((callback) => window.callbackCalls[callback], name);
}
