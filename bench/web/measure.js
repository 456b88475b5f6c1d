// What bench_zelk4.py measures inside the page, where a WebDriver round trip
// (100 to 300 ms for a click) cannot blur it. It runs before the page's own
// scripts, in the program's page and in the floor alike.
'use strict';
window.zelk4Bench = (() => {
  const memo = () => document.getElementById('meReportData');
  const button = () => document.getElementById('buDoYear');

  // Calls back with the frame's start and end (and what look() saw at its
  // start) once the frame that requestAnimationFrame begins is rendered: a
  // task posted from the callback runs after that frame's style, layout,
  // paint and commit on the main thread.
  function afterFrame(callback, look = () => undefined) {
    requestAnimationFrame(() => {
      const start = performance.now(), seen = look();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => callback({start, end: performance.now(), seen});
      channel.port2.postMessage(null);
    });
  }
  const nextFrame = () => new Promise(resolve => afterFrame(resolve));

  // When the memo is first painted with its text (the program's start log,
  // the floor's empty textarea), in ms from the start of the page's
  // navigation: the frame counts if the text was there as it began.
  const shown = new Promise(resolve => {
    const memoHasText = () => memo() !== null && memo().value !== 'meReportData';
    const watch = frame => (frame && frame.seen ? resolve(frame.end) : afterFrame(watch, memoHasText));
    watch();
  });

  return {
    shown,

    // Presses the button count times, each once the last press is painted.
    // Gives for each press what it costs the page, the click's handler and
    // the rendering of the next frame (in ms), and how long the user waits:
    // from the click to the end of that frame, which takes in whatever other
    // tasks ran between them and the wait for the frame's turn.
    async steps(count) {
      const presses = [];
      await nextFrame();
      for (let i = 0; i < count; ++i) {
        const start = performance.now();
        button().click();
        const handled = performance.now() - start;
        const frame = await nextFrame();
        presses.push({cost: handled + frame.end - frame.start, wait: frame.end - start});
      }
      return presses;
    },

    // Presses the button up to count times, a frame after each as a user's
    // presses have, for at most budget ms, so that the WebDriver call
    // returns in good time; gives how many presses it made.
    async press(count, budget) {
      const until = performance.now() + budget;
      let pressed = 0;
      while (pressed < count && (pressed === 0 || performance.now() < until)) {
        button().click();
        ++pressed;
        await nextFrame();
      }
      return pressed;
    },

    // Puts lines copies of line in the memo at once, then lets a frame lay
    // them out.
    async fill(line, lines) {
      memo().value = Array(lines).fill(line).join('\n');
      await nextFrame();
      return memo().value.split('\n').length;
    },

    lines: () => memo().value.split('\n').length,
  };
})();
