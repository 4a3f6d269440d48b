// What the view benchmarks measure inside the page, and their statistics. The page-side
// functions take plain data and touch only the document, so both Playwright and WebDriver
// can run them.

/** In the page: `window.firstRows` resolves with the time of the first frame holding `selector`. */
export function watchFirstRows(selector) {
  window.firstRows = new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(selector)) return;
      observer.disconnect();
      requestAnimationFrame((frameTime) => resolve(frameTime));
    });
    observer.observe(document, { childList: true, subtree: true });
  });
}

/**
 * In the page: scrolls the view at a steady speed until `pages` more pages have been asked
 * for (as counted in `window.benchLog.offsets`) and its end is shown. Resolves with the
 * frame intervals, the most elements the view held and the offsets asked for.
 */
export function scrollToTheEnd([scrollerSelector, perFrame, pages]) {
  const scroller = document.querySelector(scrollerSelector);
  const intervals = [];
  let mostElements = 0;
  let last = null;
  window.benchLog.offsets = [];
  return new Promise((resolve) => {
    function frame(time) {
      if (last !== null) intervals.push(time - last);
      last = time;
      mostElements = Math.max(mostElements, scroller.getElementsByTagName('*').length);
      const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      if (atEnd && window.benchLog.offsets.length >= pages) {
        resolve({ intervals, mostElements, offsets: window.benchLog.offsets });
        return;
      }
      scroller.scrollTop += perFrame;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  });
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * share)];

/** The figures of one scroll to the end. */
export function scrollFigures(scrolled) {
  return {
    frameMedian: median(scrolled.intervals),
    frameP95: percentile(scrolled.intervals, 0.95),
    frames: scrolled.intervals.length,
    mostElements: scrolled.mostElements,
    pagesOnce: new Set(scrolled.offsets).size === scrolled.offsets.length && !scrolled.offsets.includes(0),
    pages: scrolled.offsets.length + 1,
  };
}

/** One line of medians over the runs of a view. */
export function report(viewName, runs) {
  const of = (key) => median(runs.map((run) => run[key]));
  return `${viewName}: first rows ${of('firstRows').toFixed(1)} ms after the first reply; ` +
    `frame interval median ${of('frameMedian').toFixed(1)} ms, p95 ${of('frameP95').toFixed(1)} ms over ` +
    `${of('frames')} frames; at most ${Math.max(...runs.map((run) => run.mostElements))} elements; ` +
    `${of('pages')} pages, each once: ${runs.every((run) => run.pagesOnce)}`;
}
