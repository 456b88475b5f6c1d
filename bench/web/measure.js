// What bench_zelk4.py measures inside the page, where a WebDriver round trip
// (100 to 300 ms for a click) cannot blur it. It runs before the page's own
// scripts, in the program's page and in the floors alike.
'use strict';
window.zelk4Bench = (() => {
  const memo = () => document.getElementById('meReportData');
  const button = () => document.getElementById('buDoYear');
  const isTextarea = () => memo() instanceof HTMLTextAreaElement;

  // The memo's lines: a textarea's, or the program's log's, whose blocks
  // each end with their last row's line break but for the log's last.
  function lines() {
    return (isTextarea() ? memo().value : memo().textContent).split('\n').length;
  }

  // Calls back with the frame's start and end (and what look() saw at its
  // start) once the frame that requestAnimationFrame begins is rendered: a
  // task posted from the callback runs after that frame's style, layout,
  // paint and commit on the main thread. The channel is closed once used:
  // WebKitGTK keeps open ones alive, and each frame then costs more.
  function afterFrame(callback, look = () => undefined) {
    requestAnimationFrame(() => {
      const start = performance.now(), seen = look();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        callback({start, end: performance.now(), seen});
      };
      channel.port2.postMessage(null);
    });
  }
  const nextFrame = () => new Promise(resolve => afterFrame(resolve));

  // When the memo is first painted with its text (the program's start log,
  // the floor's empty textarea), in ms from the start of the page's
  // navigation: the frame counts if the text was there as it began.
  const shown = new Promise(resolve => {
    const memoHasText = () => memo() !== null && memo().textContent !== 'meReportData';
    const watch = frame => (frame && frame.seen ? resolve(frame.end) : afterFrame(watch, memoHasText));
    watch();
  });

  // What a held key did, from watch() on: the frames rendered and the
  // longest time between two, the key's presses (repeats included) as the
  // page took them, and how late the page took the key's release: from the
  // moment the browser had it to the page's handling of it.
  let watched = null;

  return {
    shown,
    lines,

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

    // Makes the memo count lines long: a textarea's text put in at once
    // (pressing a textarea to 100,000 lines takes hours), the program's by
    // presses, a frame after each thousand; then lets a frame lay it out.
    async fill(line, count) {
      if (isTextarea()) {
        memo().value = Array(count).fill(line).join('\n');
      } else {
        for (let have = lines(); have < count;) {
          const presses = Math.min(1000, count - have);
          for (let i = 0; i < presses; ++i)
            button().click();
          have += presses;
          await nextFrame();
        }
      }
      await nextFrame();
      return lines();
    },

    // The button focused, and the watch on a held Return begun.
    watch() {
      button().focus();
      const start = performance.now();
      const seen = watched = {frames: 0, longestGap: 0, presses: 0, releasedLate: null, seconds: null,
                              linesBefore: lines()};
      let last = start;
      const gap = now => {
        seen.longestGap = Math.max(seen.longestGap, now - last);
        last = now;
      };
      const frame = now => {
        if (seen.releasedLate !== null)
          return;
        ++seen.frames;
        gap(now);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      seen.release = late => {
        const now = performance.now();
        gap(now);
        seen.seconds = (now - start) / 1000;
        seen.releasedLate = late(now);
      };
      button().addEventListener('keydown', event => { if (event.key === 'Enter') ++seen.presses; });
      button().addEventListener('keyup', event => {
        if (event.key === 'Enter')
          seen.release(now => now - event.timeStamp);
      });
    },

    // Where no driver can hold a key on the button: rate presses a second
    // for ms, from a timer, as a held key's repeats come; a timer, unlike
    // a keyboard's repeats, never queues presses the page has not taken.
    // The release's lateness is then the last press's: to its frame's end.
    async holdByTimer(rate, ms) {
      const seen = watched;
      const start = performance.now();
      const last = await new Promise(resolve => {
        const timer = setInterval(() => {
          button().click();
          ++seen.presses;
          const now = performance.now();
          if (now - start >= ms) {
            clearInterval(timer);
            resolve(now);
          }
        }, 1000 / rate);
      });
      // The last press is answered once its frame is rendered.
      const frame = await nextFrame();
      seen.release(() => frame.end - last);
      return this.watched();
    },

    watched: () => watched && {frames: watched.frames, longestGap: watched.longestGap, presses: watched.presses,
                               releasedLate: watched.releasedLate, seconds: watched.seconds,
                               linesAdded: lines() - watched.linesBefore},
  };
})();
