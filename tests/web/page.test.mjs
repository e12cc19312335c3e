// The page as a visitor meets it, in Debian's Chromium at a 1280x720 desktop and a 390x844 touch
// phone: the first screen and its remembered choices, the address's parameters, loading on slow,
// unsized and stalled connections and from the cache, the controls during the show (pause with
// the clocks, mute and volume as heard, full screen, focus, the live region), the layout on a
// phone, and the end screen; axe-core on each screen, screenshots of each in YULEREEL_OUT.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { accessible, browser, firstFrame, open, out, screen, server, site, sleep, start, stop, waitFor } from './harness.mjs';

before(start);
after(stop);

const shot = (page, name) => page.screenshot({ path: path.join(out, `page-${name}.png`) });
const visible = (page, selector) => page.isVisible(selector);
const rect = (page, selector) => page.evaluate((s) => document.querySelector(s).getBoundingClientRect().toJSON(), selector);
const overlap = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left)) * Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
const ready = (page) => page.waitForSelector('#loading', { state: 'hidden', timeout: 30000 });

// The level the music has where it leaves the page's gain for the speakers: an analyser on the
// output of every gain node that feeds the destination.
function listenToOutput() {
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (this instanceof GainNode && target instanceof AudioDestinationNode) {
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 2048;
      connect.call(this, analyser);
      window.outputLevel = () => {
        const d = new Float32Array(analyser.fftSize);
        analyser.getFloatTimeDomainData(d);
        return Math.sqrt(d.reduce((s, v) => s + v * v, 0) / d.length);
      };
    }
    return connect.call(this, target, ...rest);
  };
}

// The probe, the audio and the wall clock right after the next picture is shown.
const nextPicture = (page) => page.evaluate(() => new Promise((resolve) => {
  const stop = window.yulereel.onPresent(() => {
    stop();
    resolve({ probe: window.yulereel.probe(), audio: window.yulereel.audio(), at: performance.now() });
  });
}));

// ---------------------------------------------------------------- the first screen

const warning = 'Warning: this show contains flashing lights and fast-changing patterns, which may trigger seizures in people with photosensitive epilepsy.';

describe('the first screen', () => {
  for (const device of ['desktop', 'phone']) {
    test(`presents the show (${device})`, async () => {
      const { page, context, errors } = await open('/site/', { device });
      try {
        // Before anything has loaded: the name, what it is, how long, sound, the warning, the
        // choices and Play, nothing of the show's controls.
        await page.waitForSelector('#play', { state: 'visible', timeout: 10000 });
        assert.equal(await page.textContent('#start h1'), 'Quillmoor yulereel');
        assert.match(await page.textContent('.lead'), /Christmas demo/);
        assert.equal(await page.textContent('#facts'), 'About 3 min 20 s \u00b7 with sound');
        assert.equal((await page.textContent('#warning')).trim(), warning);
        assert.equal((await page.textContent('label:has(#reduce-flashing)')).trim(), 'Reduce flashing');
        assert.equal(await page.isChecked('#reduce-flashing'), false);
        assert.equal(await page.isChecked('#mode-hi'), true);
        assert.equal(await visible(page, '#bar'), false);
        assert.equal(await visible(page, '#picture'), false);
        // The warning and the choice come before Play, Play on the screen without scrolling.
        const [w, p] = [await rect(page, '#warning'), await rect(page, '#play')];
        assert.ok(w.bottom <= p.top && p.bottom <= (device === 'phone' ? 844 : 720), 'the warning above Play, Play in view');
        await ready(page);
        await shot(page, `${device}-start`);
        await accessible(page, `${device}-start`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }

  // The mode choice is the show's own question, in its words: the same text as in the program.
  test('asks the mode question in the show\u2019s words', async () => {
    const { page, context } = await open('/site/');
    try {
      const caption = await page.textContent('#question-caption'), text = await page.textContent('#question-text');
      assert.equal(caption, 'do you want high res (640x480) mode ?');
      assert.equal(text, "if in doubt, click 'yes', and if this demo runs too slowly, quit, and say 'no' next time ;)");
      const program = zlib.gunzipSync(fs.readFileSync(path.join(site, 'yulereel.wasm.gz')));
      for (const t of [caption, text]) assert.ok(program.includes(Buffer.from(t + '\0')), `the program holds "${t}"`);
      assert.match(await page.textContent('label:has(#mode-hi)'), /^\s*Yes: high res, 640x480\s*$/);
      assert.match(await page.textContent('label:has(#mode-lo)'), /^\s*No: low res, 320x240\s*$/);
    } finally {
      await context.close();
    }
  });

  // Reduced flashing is on by default where the browser asks for reduced motion; the answers are
  // remembered on the device and preselected; the show gets them in its environment.
  test('remembers the choices; reduced flashing by default under prefers-reduced-motion', async () => {
    const { page, context, errors } = await open('/site/', { options: { reducedMotion: 'reduce' } });
    try {
      assert.equal(await page.isChecked('#reduce-flashing'), true);
      await page.click('#mode-lo');
      await page.click('#play');
      const first = await firstFrame(page);
      assert.deepEqual([first.part, first.hiRes, first.reduceFlashing], ['stream', 0, 1]);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('yulereel.choices'))),
        { mode: 'lo', reduceFlashing: true, volume: 100 });
      await page.keyboard.press('Escape');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);

      // Next visit: the same answers; a visitor's own choice beats the browser's default.
      await page.reload();
      assert.equal(await page.isChecked('#mode-lo'), true);
      assert.equal(await page.isChecked('#reduce-flashing'), true);
      await page.click('#mode-hi');
      await page.uncheck('#reduce-flashing');
      await page.click('#play');
      const second = await firstFrame(page);
      assert.deepEqual([second.hiRes, second.reduceFlashing], [1, 0]);
      await page.keyboard.press('Escape');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);
      await page.reload();
      assert.equal(await page.isChecked('#mode-hi'), true);
      assert.equal(await page.isChecked('#reduce-flashing'), false);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('reduced flashing off by default without prefers-reduced-motion', async () => {
    const { page, context } = await open('/site/', { options: { reducedMotion: 'no-preference' } });
    try {
      assert.equal(await page.isChecked('#reduce-flashing'), false);
    } finally {
      await context.close();
    }
  });

  // The click on Play shows at once that it was taken: the screen with "Starting" is painted
  // before the show's start-up work takes the page's thread.
  test('Play answers at once', async () => {
    // The first animation frame after the click, seen from a listener that runs before the page's.
    const watchClick = () => {
      document.addEventListener('click', (e) => {
        if (e.target.id !== 'play') return;
        requestAnimationFrame(() => {
          const play = document.getElementById('play');
          window.painted = [play.textContent, play.disabled, window.yulereel.screen()];
        });
      }, true);
    };
    const { page, context } = await open('/site/', { init: watchClick });
    try {
      await ready(page);
      await page.click('#play');
      await firstFrame(page);
      assert.deepEqual(await page.evaluate(() => window.painted), ['Starting\u2026', true, 'start']);
    } finally {
      await context.close();
    }
  });
});

// ---------------------------------------------------------------- addresses

describe('the address', () => {
  // Only `s` as a whole key or `skip` skips the stream part; `mode` answers the mode question;
  // any other parameter, s-laden or not, changes nothing.
  const cases = [
    { query: '?utm_source=x', part: 'stream', hiRes: 1 },
    { query: '?utm_source=newsletter&ref=mastodon.social', part: 'stream', hiRes: 1 },
    { query: '?s', part: 'module', hiRes: 1, skipped: true },
    { query: '?skip', part: 'module', hiRes: 1, skipped: true },
    { query: '?mode=lo&utm_source=x', part: 'stream', hiRes: 0, preset: 'Low res (320x240), as the address asks.' },
    { query: '?mode=hi&s', part: 'module', hiRes: 1, skipped: true, preset: 'High res (640x480), as the address asks.' },
    { query: '?mode=medium', part: 'stream', hiRes: 1 },
  ];
  for (const c of cases) {
    test(c.query, async () => {
      const { page, context, errors } = await open('/site/' + c.query);
      try {
        assert.equal(await page.textContent('#running-time'), c.skipped ? 'About 1 min 25 s (the first part skipped, as the address asks)' : 'About 3 min 20 s');
        assert.equal(await visible(page, '#mode-choice'), !c.preset);
        if (c.preset) assert.equal(await page.textContent('#mode-preset'), c.preset);
        await page.click('#play');
        const first = await firstFrame(page);
        assert.deepEqual([first.part, first.hiRes], [c.part, c.hiRes]);
        // A mode from the address is not the visitor's own answer, and is not remembered as one.
        assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('yulereel.choices'))).mode, 'hi');
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('the picture offset', () => {
  // `?av-offset=N` is the show's YULEREEL_AV_OFFSET_MS (the picture N ms later than the sound),
  // handed over as it is: the show's own check of it speaks for a bad one.
  for (const [query, ignored] of [['?av-offset=40', false], ['?av-offset=-120', false], ['?av-offset=late', true]]) {
    test(query, async () => {
      const { page, context, errors } = await open('/site/' + query);
      const warnings = [];
      page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
      try {
        await page.click('#play');
        await firstFrame(page);
        assert.equal(warnings.some((w) => w.includes('YULEREEL_AV_OFFSET_MS=late ignored')), ignored, warnings.join('\n'));
        assert.ok(!warnings.some((w) => w.includes('YULEREEL_AV_OFFSET_MS') && !w.includes('=late')), warnings.join('\n'));
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

// The heard clock: the output's timestamp carried on to now while it moves; the context's time
// where it never does, and on from where it was last good once it stops. The timestamp is a stub
// that says the output plays 200 ms behind the context (Chromium's fake output says 72 ms of
// latency otherwise); `window.stampStops` freezes it where it is.
describe('the heard clock', () => {
  // Installed before the page's own script; the case's kind is set by a second script.
  const stubbed = () => {
    window.stampStops = false;
    let frozen = null;
    AudioContext.prototype.getOutputTimestamp = function () {
      window.stampContext = this;
      if (window.stampKind === 'never moves') return { contextTime: 1.5, performanceTime: 1000 };
      if (!frozen || !window.stampStops) frozen = { contextTime: Math.max(this.currentTime - 0.2, 0), performanceTime: performance.now() };
      return { ...frozen };
    };
  };
  // Where the clock was read, against the context's time then (ms): the latency it went by.
  const lag = (p) => (p.audio.time - p.audio.heardAt) * 1000;
  async function samples(page, count) {
    const list = [];
    for (let i = 0; i < count; ++i) {
      list.push(await nextPicture(page));
      await sleep(100);
    }
    return list;
  }
  const cases = [
    { kind: 'moves', lag: 200 },
    { kind: 'never moves', lag: 'output' },
    { kind: 'starts then stops', lag: 200, stops: true },
  ];
  for (const c of cases) {
    test(`a timestamp that ${c.kind}`, async () => {
      const { page, context, errors } = await open('/site/?mode=lo', { init: [stubbed, `window.stampKind = ${JSON.stringify(c.kind)};`] });
      try {
        await page.click('#play');
        await firstFrame(page);
        await sleep(1000);
        let list = await samples(page, 10);
        if (c.stops) {
          await page.evaluate(() => { window.stampStops = true; });
          await sleep(500);
          const after = await samples(page, 15);
          // Neither the clock nor the time it stands for goes back at the change.
          const all = [...list, ...after];
          for (let i = 1; i < all.length; ++i) {
            assert.ok(all[i].audio.heardAt >= all[i - 1].audio.heardAt, `heard time back from ${all[i - 1].audio.heardAt} to ${all[i].audio.heardAt}`);
            assert.ok(all[i].probe.clock >= all[i - 1].probe.clock, `clock back from ${all[i - 1].probe.clock} to ${all[i].probe.clock}`);
          }
          list = after;
        }
        const output = await page.evaluate(() => window.stampContext.outputLatency * 1000);
        const expected = c.lag === 'output' ? output : c.lag;
        // Within a callback of the context's time (it moves tens of ms at a time).
        for (const p of list) assert.ok(Math.abs(lag(p) - expected) < 45, `latency ${lag(p).toFixed(1)} ms, not ${expected.toFixed(1)}`);
        // The show plays on at the real rate.
        const [a, b] = [list[0], list[list.length - 1]];
        const heardMs = (b.audio.heard - a.audio.heard) * 1000 / 44100, wall = b.at - a.at;
        assert.ok(Math.abs(heardMs - wall) < 60, `${heardMs.toFixed(0)} ms heard in ${wall.toFixed(0)} ms`);
        assert.ok(Math.abs(b.probe.clock - a.probe.clock - heardMs) < 60, `the show's clock moved ${b.probe.clock - a.probe.clock} ms`);
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
});

// ---------------------------------------------------------------- loading

describe('loading', () => {
  // Bytes loaded of the total as they come; Play before the end waits for it and then starts.
  test('a slow connection: progress with sizes, Play waits for the download', async () => {
    const { page, context, errors } = await open('/slow/');
    try {
      const total = (fs.statSync(path.join(site, 'yulereel.wasm.gz')).size / 1e6).toFixed(1);
      const midway = await waitFor('progress half way', async () => {
        const p = await page.evaluate(() => ({ value: document.getElementById('progress').value, text: document.getElementById('progress-text').textContent }));
        return p.value > 0.2 && p.value < 0.8 ? p : null;
      }, 20000);
      assert.match(midway.text, new RegExp(`^Loading the show\u2026 \\d+\\.\\d MB of ${total.replace('.', '\\.')} MB$`));
      await shot(page, 'desktop-loading');
      await page.click('#play');
      assert.equal(await page.textContent('#play'), 'Starting once loaded\u2026');
      assert.equal(await page.isDisabled('#play'), true);
      const first = await firstFrame(page);
      assert.equal(first.part, 'stream');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('no Content-Length: an indeterminate bar with the bytes so far', async () => {
    const { page, context } = await open('/chunked/');
    try {
      const midway = await waitFor('some bytes', async () => {
        const p = await page.evaluate(() => ({ valued: document.getElementById('progress').hasAttribute('value'), text: document.getElementById('progress-text').textContent }));
        return /[1-9]\.\d MB so far$/.test(p.text) ? p : null;
      }, 20000);
      assert.equal(midway.valued, false);
      await ready(page);
    } finally {
      await context.close();
    }
  });

  // No bytes for 15 s: a message saying so and a retry that loads afresh, the choices kept.
  test('a stalled download', async () => {
    server.stallNext = true;
    const { page, context, errors } = await open('/stall/');
    try {
      await page.click('#mode-lo');
      const startedAt = Date.now();
      await page.waitForSelector('#stall', { state: 'visible', timeout: 30000 });
      const waited = (Date.now() - startedAt) / 1000;
      assert.ok(waited >= 14 && waited < 22, `the stall was told after ${waited.toFixed(1)} s`);
      assert.match(await page.textContent('#stall-text'), /^The download has stalled\. Nothing has arrived for 15 s \(0\.\d MB of \d\.\d MB loaded\)\./);
      assert.match(await page.textContent('#status'), /stalled/);
      await shot(page, 'desktop-stalled');
      await accessible(page, 'desktop-stalled');
      await page.click('#retry');
      await ready(page);
      assert.equal(await page.isChecked('#mode-lo'), true);
      await page.click('#play');
      assert.equal((await firstFrame(page)).hiRes, 0);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // The page leaves caching to HTTP: a lifetime is used as it is, a validator is honoured, and
  // nothing forces the program to come again.
  test('the program from the cache', async () => {
    for (const [flavour, expect] of [['cached', []], ['validated', [true]]]) {
      const context = await browser.newContext();
      try {
        await (await open(`/${flavour}/`, { context })).page.close();
        const before = server.hits.length;
        const { page } = await open(`/${flavour}/`, { context });
        await ready(page);
        const again = server.hits.slice(before).filter((h) => h.name === 'yulereel.wasm.gz');
        assert.deepEqual(again.map((h) => h.conditional), expect, `${flavour}: the second visit's requests for the program`);
      } finally {
        await context.close();
      }
    }
  });

  // Everything a visit loads, from the first request to the show playing.
  test('a visit loads under 3.2 MB, all from this origin', async () => {
    const { page, context, errors } = await open('/site/');
    const sizes = [];
    page.on('response', async (r) => { sizes.push((await r.body().catch(() => Buffer.alloc(0))).length); });
    try {
      await page.reload();
      await page.click('#play');
      await firstFrame(page);
      await sleep(1000);
      const total = sizes.reduce((a, b) => a + b, 0);
      fs.writeFileSync(path.join(out, 'page-visit-size.txt'), `${sizes.length} responses, ${total} bytes\n`);
      assert.ok(total < 3.2e6, `a visit loads ${total} bytes`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// ---------------------------------------------------------------- during and after the show

describe('during the show', () => {
  test('controls, pause with the clocks, sound, focus, full screen, end screen (desktop)', async () => {
    const { page, context, errors } = await open('/site/', { init: listenToOutput });
    try {
      await ready(page);
      await page.click('#play');
      await firstFrame(page);
      assert.match(await page.getAttribute('#picture', 'aria-label'), /show/);
      assert.equal(await page.getAttribute('#picture', 'role'), 'img');
      assert.equal(await page.textContent('#status'), 'The show is playing.');
      // The keys, briefly, once.
      assert.equal(await visible(page, '#keys-help'), true);
      // The bar beside the picture, never over it.
      const [picture, bar] = [await rect(page, '#picture'), await rect(page, '#bar')];
      assert.equal(overlap(picture, bar), 0);
      await shot(page, 'desktop-show');
      await accessible(page, 'desktop-show');

      // Sound as heard: the music reaches the output; muted, nothing does, and the show plays on.
      await waitFor('the music at the output', () => page.evaluate(() => window.outputLevel() > 0.002), 15000);
      await page.keyboard.press('m');
      assert.equal(await page.getAttribute('#mute', 'aria-pressed'), 'true');
      assert.equal(await page.textContent('#status'), 'Muted');
      await sleep(300);
      const mutedAt = await nextPicture(page);
      assert.equal(await page.evaluate(() => window.outputLevel()), 0);
      assert.equal(mutedAt.audio.gain, 0);
      await sleep(500);
      assert.ok((await nextPicture(page)).probe.clock > mutedAt.probe.clock, 'the show goes on while muted');
      await page.keyboard.press('m');
      await page.fill('#volume', '50');
      assert.equal((await page.evaluate(() => window.yulereel.audio())).gain, 0.25);
      await waitFor('the music at half level', () => page.evaluate(() => window.outputLevel() > 0.0005), 5000);
      await page.fill('#volume', '100');
      await page.mouse.click(640, 360);  // away from the slider, as a visitor's mouse would

      // The bar fades, the key help goes; Tab brings the bar back with the focus visible on it.
      await sleep(6500);
      assert.equal(await visible(page, '#keys-help'), false);
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('bar')).opacity), '0');
      await page.mouse.move(10, 10);
      await page.keyboard.press('Tab');
      await page.mouse.move(640, 360);
      await sleep(3000);  // past the time the bar would fade
      const focus = await page.evaluate(() => {
        const e = document.activeElement, s = getComputedStyle(e);
        return { id: e.id, outline: s.outlineStyle, width: s.outlineWidth, bar: getComputedStyle(document.getElementById('bar')).opacity };
      });
      assert.deepEqual(focus, { id: 'pause', outline: 'solid', width: '3px', bar: '1' });

      // Pause for 10 s: nothing moves, neither picture nor clock nor audio; resumed, the show
      // goes on from where it was with the picture within 17 ms of the audio heard.
      const before = await nextPicture(page);
      await page.keyboard.press('Space');  // on the focused Pause button
      const pausedAt = Date.now();
      await page.waitForSelector('#paused-badge', { state: 'visible' });
      assert.equal(await page.textContent('#pause'), 'Resume');
      assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
      assert.equal(await page.textContent('#status'), 'Paused');
      await sleep(500);
      const early = await page.evaluate(() => ({ probe: window.yulereel.probe(), audio: window.yulereel.audio() }));
      await shot(page, 'desktop-paused');
      await sleep(10000 - (Date.now() - pausedAt));
      const late = await page.evaluate(() => ({ probe: window.yulereel.probe(), audio: window.yulereel.audio() }));
      assert.deepEqual(late.probe, early.probe, 'the picture stood still');
      assert.equal(late.audio.state, 'suspended');
      assert.equal(late.audio.time, early.audio.time, 'the audio clock stood still');
      assert.equal(late.audio.now, early.audio.now, 'the page\u2019s clock stood still');
      const pausedFor = Date.now() - pausedAt;
      await page.click('#pause');
      const resumed = await nextPicture(page);
      assert.equal(resumed.audio.state, 'running');
      assert.ok(resumed.probe.clock - early.probe.clock < 100, `resumed at ${resumed.probe.clock}, paused at ${early.probe.clock}`);
      await sleep(2000);
      const after = await nextPicture(page);
      const shown = after.probe.clock - before.probe.clock;
      const heard = (after.audio.heard - before.audio.heard) * 1000 / 44100;
      assert.equal(after.probe.part, before.probe.part);
      assert.ok(Math.abs(shown - heard) <= 17, `shown ${shown} ms, heard ${heard.toFixed(1)} ms across the pause`);
      const played = after.at - before.at - pausedFor;
      fs.writeFileSync(path.join(out, 'page-pause.txt'), `paused ${pausedFor} ms at ${before.probe.part} ${before.probe.clock} ms; resumed at ${resumed.probe.clock} ms; `
        + `then shown ${shown} ms, heard ${heard.toFixed(1)} ms, played ${played.toFixed(0)} ms\n`);
      assert.ok(Math.abs(shown - played) < 300, `shown ${shown} ms in ${played.toFixed(0)} ms played`);
      assert.equal(await visible(page, '#paused-badge'), false);

      // Full screen: the control says what it does and its state.
      const fullscreen = (on) => page.evaluate(() => [!!document.fullscreenElement, document.getElementById('fullscreen').textContent,
        document.getElementById('fullscreen').getAttribute('aria-pressed')]).then((s) => s[1] === (on ? 'Leave full screen' : 'Full screen') && s);
      await page.click('#fullscreen');
      assert.deepEqual(await waitFor('full screen', () => fullscreen(true), 5000), [true, 'Leave full screen', 'true']);
      await page.click('#fullscreen');
      assert.deepEqual(await waitFor('out of full screen', () => fullscreen(false), 5000), [false, 'Full screen', 'false']);

      // Ended by its button while paused; the end screen with credits, licences and sources.
      await page.click('#pause');
      await page.click('#stop');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);
      assert.equal(await page.textContent('#status'), 'The show has ended.');
      const end = await page.textContent('#end');
      assert.match(end, /Credits/);
      assert.match(end, /MIT licence/);
      assert.match(end, /CC BY 4\.0/);
      assert.match(end, /Quillmoor/);
      assert.deepEqual(await page.$$eval('#end a', (as) => as.map((a) => a.getAttribute('href'))), ['notices.html', 'yulereel-source.tar.gz']);
      // The site carries both: the links lead somewhere.
      for (const name of ['notices.html', 'yulereel-source.tar.gz'])
        assert.equal((await page.request.get(new URL(name, page.url()).href)).status(), 200, name);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
      await shot(page, 'desktop-end');
      await accessible(page, 'desktop-end');

      // Play again: at once, with the same choices; then back to change them.
      await page.click('#again');
      const again = await waitFor('the pause of the second run', () => page.evaluate(() => window.yulereel.snapshot()), 20000);
      assert.deepEqual([again.probe.part, again.width], ['none', 640]);
      await page.keyboard.press('Escape');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);
      await page.click('#back');
      assert.equal(await screen(page), 'start');
      assert.equal(await page.textContent('#play'), 'Play');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  // Where the browser has no full screen (a phone's browser may not), no button offers it.
  const noFullscreen = () => { Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false }); };

  test('on a phone held upright: the picture as wide as the screen, a hint to turn it, controls to touch', async () => {
    const { page, context, errors } = await open('/site/', { device: 'phone', init: noFullscreen });
    try {
      await ready(page);
      await page.tap('#play');
      await firstFrame(page);
      const [picture, bar, hint] = [await rect(page, '#picture'), await rect(page, '#bar'), await rect(page, '#turn-hint')];
      assert.deepEqual([picture.left, picture.width, picture.height], [0, 390, 292.5]);
      assert.equal(overlap(picture, bar), 0);
      assert.equal(overlap(picture, hint), 0);
      assert.equal(await visible(page, '#turn-hint'), true);
      assert.equal(await visible(page, '#fullscreen'), false);
      assert.equal(await visible(page, '#keys-help'), false);
      for (const id of ['pause', 'mute', 'stop']) {
        const b = await rect(page, '#' + id);
        assert.ok(b.height >= 44 && b.width >= 44 && b.bottom <= 844, `#${id} is ${b.width}x${b.height} at ${b.top}`);
      }
      await shot(page, 'phone-show');
      await accessible(page, 'phone-show');
      await page.tap('#pause');
      await page.waitForSelector('#paused-badge', { state: 'visible' });
      await shot(page, 'phone-paused');
      await page.tap('#pause');
      await page.tap('#stop');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);
      await shot(page, 'phone-end');
      await accessible(page, 'phone-end');
      // Play again by touch, at once.
      await page.tap('#again');
      await waitFor('the pause of the second run', () => page.evaluate(() => window.yulereel.snapshot()), 20000);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('on a phone held sideways: the bar beside the picture, never over it; full screen to leave', async () => {
    const { page, context, errors } = await open('/site/', { device: 'phone-sideways' });
    try {
      await ready(page);
      // The whole first screen in view: what the show is beside the choices.
      const [title, play] = [await rect(page, '#start-title'), await rect(page, '#play')];
      assert.ok(title.top >= 0 && play.bottom <= 390, `the name at ${title.top}, Play down to ${play.bottom}`);
      await shot(page, 'phone-sideways-start');
      await accessible(page, 'phone-sideways-start');
      await page.tap('#play');
      await firstFrame(page);
      // A tap on the picture wakes the bar; it never covers the picture.
      await page.tap('#picture');
      const [picture, bar] = [await rect(page, '#picture'), await rect(page, '#bar')];
      assert.equal(picture.height, 390);
      assert.equal(overlap(picture, bar), 0);
      assert.equal(await visible(page, '#turn-hint'), false);
      for (const id of ['pause', 'fullscreen', 'stop']) {
        const b = await rect(page, '#' + id);
        assert.ok(b.height >= 44 && b.top >= 0 && b.bottom <= 390, `#${id} is ${b.width}x${b.height} at ${b.top}`);
      }
      await shot(page, 'phone-sideways-show');
      await page.tap('#fullscreen');
      await waitFor('full screen, said so', async () => await page.textContent('#fullscreen') === 'Leave full screen', 5000);
      await shot(page, 'phone-sideways-fullscreen');
      await page.tap('#fullscreen');
      await waitFor('out of full screen, said so', async () => await page.textContent('#fullscreen') === 'Full screen', 5000);
      await page.tap('#stop');
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 20000);
      await shot(page, 'phone-sideways-end');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});
