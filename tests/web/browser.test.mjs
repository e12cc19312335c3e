// The site in Debian's Chromium, headless, from a local static server (harness.mjs): the mid-gray
// pause, the right scenes at chosen points of whole runs (checked against the native capture at
// the same clocks), the sound running and driving the clock, Escape, the end screen and playing
// again, and a clear message for each way the page can fail. page.test.mjs has the page's screens
// and controls.
//   YULEREEL_CAPTURE  the native capture tool (build/yulereel-capture)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { open, out, screen, start, stop, waitFor, firstFrame } from './harness.mjs';

const nativeCapture = path.resolve(process.env.YULEREEL_CAPTURE || 'build/yulereel-capture');

before(start);
after(stop);

// ---------------------------------------------------------------- failures

describe('the page says what went wrong', () => {
  // A context that stays suspended whatever the page does.
  const suspendedAudio = () => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      get state() { return 'suspended'; }
      resume() { return new Promise(() => {}); }
    };
  };
  const cases = [
    // Trying again cannot give a browser what it lacks: no button offers it.
    { name: 'no WebAssembly', at: '/site/', init: () => { delete window.WebAssembly; }, text: /cannot run WebAssembly/, retry: false },
    { name: 'no Web Audio', at: '/site/', init: () => { delete window.AudioContext; delete window.webkitAudioContext; }, text: /no Web Audio/, retry: false },
    { name: 'no gzip unpacking', at: '/site/', init: () => { delete window.DecompressionStream; }, text: /cannot unpack/, retry: false },
    { name: 'the program missing', at: '/missing/', text: /could not download yulereel\.wasm\.gz \(404/ },
    { name: 'the program broken off', at: '/partial/', text: /(broke off|incomplete|damaged)/ },
    // A wrong type is not a failed download.
    { name: 'a page in place of the program', at: '/spa/', text: /answered yulereel\.wasm\.gz with text\/html \(a page, not the program\)/ },
    { name: 'the script sent as text', at: '/wrongtype/', text: /sends yulereel\.js as text\/plain, not as JavaScript/ },
    { name: 'audio that will not start', at: '/site/?mode=lo', click: '#play', init: suspendedAudio, text: /audio output would not start/ },
    {
      name: 'no audio output to open', at: '/site/', click: '#play', text: /would not open an audio output/,
      init: () => { window.AudioContext = class { constructor() { throw new Error('no device'); } }; },
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const { page, context, errors } = await open(c.at, { init: c.init });
      try {
        if (c.click) {
          await page.waitForSelector(c.click, { state: 'visible', timeout: 30000 });
          await page.click(c.click);
        }
        await page.waitForSelector('#failure', { state: 'visible', timeout: 30000 });
        assert.match(await page.textContent('#failure-text'), c.text);
        // Told to a screen reader too.
        assert.match(await page.textContent('#status'), c.text);
        assert.equal(await page.isVisible('#failure-retry'), c.retry !== false);
        assert.equal(await page.isVisible('#picture'), false);
        // The browser's own note of the failed file is all the console holds: no page error.
        assert.deepEqual(errors.filter((e) => !/^(Failed to load resource|Refused to execute script)/.test(e)), []);
      } finally {
        await context.close();
      }
    });
  }
});

// A server that sends the program gzip-encoded: the browser unpacks it, the page takes it as it
// comes, and the show starts.
test('the program sent gzip-encoded still plays', async () => {
  const { page, context, errors } = await open('/encoded/');
  try {
    await page.click('#mode-lo');
    await page.click('#play');
    const first = await firstFrame(page);
    assert.deepEqual([first.part, first.hiRes], ['stream', 0]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// ---------------------------------------------------------------- the native reference

const run = promisify(execFile);

// The native capture's frames.tsv: every frame by part and clock.
async function nativeFrames(dir, args, fps, extra = []) {
  fs.rmSync(dir, { recursive: true, force: true });
  await run(nativeCapture, [...args, '--fps', String(fps), '--out', dir, ...extra], { maxBuffer: 1 << 20 });
  const frames = new Map();
  for (const line of fs.readFileSync(path.join(dir, 'frames.tsv'), 'utf8').trim().split('\n').slice(1)) {
    if (line.startsWith('#')) continue;
    const f = line.split('\t');
    const frame = { n: +f[0], part: f[1], clock: +f[2], scene: +f[3], order: +f[4], row: +f[5], palette: f[6], hash: f[7] };
    const key = f[1] + ':' + f[2];
    if (!frames.has(key)) frames.set(key, frame);  // the first frame at a clock, as the page shows it
  }
  return frames;
}

// Native pictures of chosen frames as RGBA, and the colours of each one's palette.
async function nativePictures(dir, args, fps, numbers, quitAt) {
  const extra = ['--raw', numbers.join(',')];
  if (quitAt) extra.push('--quit-at', String(quitAt));
  await run(nativeCapture, [...args, '--fps', String(fps), '--out', dir, ...extra], { maxBuffer: 1 << 20 });
  const pictures = new Map();
  for (const n of numbers) {
    const base = path.join(dir, 'frame_' + String(n).padStart(6, '0'));
    const idx = fs.readFileSync(base + '.idx'), pal = fs.readFileSync(base + '.pal');
    const rgba = Buffer.alloc(idx.length * 4);
    for (let i = 0; i < idx.length; ++i) {
      rgba[4 * i] = pal[3 * idx[i]]; rgba[4 * i + 1] = pal[3 * idx[i] + 1]; rgba[4 * i + 2] = pal[3 * idx[i] + 2]; rgba[4 * i + 3] = 255;
    }
    const colours = new Set();
    for (let i = 0; i < 256; ++i) colours.add(pal[3 * i] << 16 | pal[3 * i + 1] << 8 | pal[3 * i + 2]);
    pictures.set(n, { rgba, colours });
  }
  return pictures;
}

// Mean colour of each cell of a 16 x 12 grid, and the mean distance of two such grids (0..255).
function grid(rgba, width, height) {
  const cells = new Float64Array(16 * 12 * 3);
  const cw = width / 16, ch = height / 12;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const c = (Math.floor(y / ch) * 16 + Math.floor(x / cw)) * 3, p = 4 * (y * width + x);
      cells[c] += rgba[p]; cells[c + 1] += rgba[p + 1]; cells[c + 2] += rgba[p + 2];
    }
  return cells.map((v) => v / (cw * ch));
}
const distance = (a, b) => a.reduce((s, v, i) => s + Math.abs(v - b[i]), 0) / a.length;

// Pixels of the page's picture whose colour is none of the palette's.
function foreignPixels(rgba, colours) {
  let count = 0;
  for (let p = 0; p < rgba.length; p += 4) if (!colours.has(rgba[p] << 16 | rgba[p + 1] << 8 | rgba[p + 2])) ++count;
  return count;
}

// The points of a run to look at: the middle of every stream scene of a second or more, the
// fade, and two rows of every module order; `until` (ms of show) keeps to the start of a run.
function chosenPoints(frames, until = Infinity) {
  const byKey = new Map();
  for (const f of frames.values()) {
    const key = f.part === 'stream' ? 'scene ' + f.scene : f.part === 'module' ? 'order ' + f.order : f.part;
    if (!byKey.has(key)) byKey.set(key, []);
    byKey.get(key).push(f);
  }
  const points = [];
  for (const [key, list] of byKey) {
    if (list.length * 10 < 1000) continue;
    // The fade lasts about a second: early in it, so that a frame at a shared clock still comes.
    const picks = key.startsWith('order') ? [list[Math.floor(list.length / 3)], list[Math.floor(list.length * 2 / 3)]]
      : key === 'fade' ? [list[list.length >> 2]] : [list[list.length >> 1]];
    for (const f of picks) if (f.clock <= until) points.push({ key, part: f.part, clock: f.clock });
  }
  return points;
}

// ---------------------------------------------------------------- the page during a run

// From before the click on: when the first picture (the pause) and the first picture of the show
// came, and how many pictures there were.
function watchRun(page) {
  return page.evaluate(() => {
    const log = window.runLog = { pictures: 0, pauseAt: null, showAt: null, endedAt: null };
    window.yulereel.onPresent((ended) => {
      const now = performance.now();
      if (ended) { log.endedAt = now; return; }
      ++log.pictures;
      const probe = window.yulereel.probe();
      if (probe.part === 'none' && log.pauseAt === null) log.pauseAt = now;
      if (probe.part !== 'none' && log.showAt === null) log.showAt = now;
    });
  });
}

// The first picture of `part` at or after `clock` whose clock is a multiple of `step` (so the
// native captures have a frame at the very same clock), taken as it is shown, with the audio
// context's state then; null when the run left the part or ended first.
function pictureAt(page, part, clock, step, scaled) {
  return page.evaluate(({ part, clock, step, scaled }) => new Promise((resolve) => {
    // No picture comes after the end.
    if (window.runLog.endedAt !== null) return resolve(null);
    const order = { none: 0, stream: 1, fade: 2, module: 3 };
    const stop = window.yulereel.onPresent((ended) => {
      const probe = ended ? null : window.yulereel.probe();
      if (ended || order[probe.part] > order[part]) {
        stop();
        resolve(null);
      } else if (probe.part === part && probe.clock >= clock && probe.clock % step === 0) {
        stop();
        const shot = window.yulereel.snapshot();
        // The canvas on the page: the picture blown up by a whole factor, nearest; pixels that
        // are not (when `scaled`: reading it back keeps the page busy for a moment).
        let unscaled = 0;
        if (scaled) {
          const canvas = document.getElementById('picture'), k = canvas.width / shot.width;
          const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
          const mode = Uint8Array.from(atob(shot.rgba), (c) => c.charCodeAt(0));
          if (!Number.isInteger(k) || canvas.height !== shot.height * k) unscaled = -1;
          for (let y = 0; unscaled >= 0 && y < canvas.height; ++y)
            for (let x = 0; x < canvas.width; ++x) {
              const p = 4 * (y * canvas.width + x), q = 4 * (Math.floor(y / k) * shot.width + Math.floor(x / k));
              if (shown[p] !== mode[q] || shown[p + 1] !== mode[q + 1] || shown[p + 2] !== mode[q + 2]) ++unscaled;
            }
        }
        resolve({ ...shot, unscaled, audio: window.yulereel.audio(), at: performance.now() });
      }
    });
  }), { part, clock, step, scaled });
}

// ---------------------------------------------------------------- whole runs

// Native captures at 100 and 50 frames a second: where both show the same picture at a clock, it
// depends on the clock alone and the page must show it byte for byte; where they agree on the
// palette only, every colour of the page's picture must be in it; elsewhere the picture depends
// on how the frames fell, and only its coarse colours (a 16 x 12 grid) are compared, within twice
// the most the two native rates differ by within 200 ms of it, plus 16 levels: the page's
// frames fall at uneven steps of 12 to 21 ms, the native ones every 10 or 20.
const STEP = 20;  // a clock both native rates have

const runs = [
  { name: 'hi', query: '', capture: ['--mode', 'hi'], width: 640, screenshots: true },
  { name: 'lo', query: '?mode=lo', capture: ['--mode', 'lo'], width: 320, screenshots: true },
  // Only the start of the module part, then Escape, then the end screen's "Play again".
  { name: 'skip', query: '?s', capture: ['--mode', 'hi', '--skip-stream'], width: 640, until: 12000, again: true },
];

// The two whole runs share the machine; the short run with the stream skipped comes after them,
// alone: a stall of a second while two other pages and four native captures share the processors
// is a tenth of its sound, and would fail it for the load, not for the page.
const title = (r) => r.name + (r.query ? ' (' + r.query + ')' : '');
describe('whole runs', () => {
  describe('both modes side by side', { concurrency: true }, () => {
    for (const r of runs.filter((r) => !r.until)) test(title(r), () => wholeRun(r));
  });
  for (const r of runs.filter((r) => r.until)) test(title(r), () => wholeRun(r));
});

// Headless Chromium's animation frames come every 16.667 ms of the clock its fake audio output
// runs on, and the page reads its clock for the frame's time on screen, so its clocks fall on the
// same few milliseconds of every 100 for a minute at a time, and a chosen point (a multiple of
// STEP) may not come before the part ends. A real display's frame times drift against the sound
// card's clock; frame times up to 4 ms uneven stand in for that.
function unevenFrames() {
  const next = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => next((at) => callback(at + Math.random() * 4));
}

async function wholeRun(r) {
  const dir = (rate) => path.join(out, `native-${r.name}-${rate}`);
  const quitAt = r.until ? (r.until + 2000) / 10 : 0;
  const quit = (fps) => (quitAt ? ['--quit-at', String(quitAt * fps / 100)] : []);
  const [fast, slow] = await Promise.all([nativeFrames(dir(100), r.capture, 100, quit(100)), nativeFrames(dir(50), r.capture, 50, quit(50))]);
  const points = chosenPoints(fast, r.until);
  for (const f of fs.readdirSync(out)) if (f.startsWith(r.name + '-')) fs.rmSync(path.join(out, f));
  const { page, context, errors } = await open('/site/' + r.query, { init: unevenFrames });
  try {
    // The first screen: high-res unless the address says otherwise (a new visitor has no
    // remembered answer), then Play.
    await page.waitForSelector('#play', { state: 'visible', timeout: 30000 });
    assert.equal(await page.isChecked('#mode-hi'), true);
    if (r.screenshots) await page.screenshot({ path: path.join(out, r.name + '-start.png') });
    await watchRun(page);
    await page.click('#play');

    // The mid-gray pause, at least two seconds, then the first frame of the show.
    const pause = await waitFor('the pause', () => page.evaluate(() => window.yulereel.snapshot()), 20000);
    assert.equal(pause.probe.part, 'none');
    assert.equal(pause.width, r.width);
    const gray = Buffer.from(pause.rgba, 'base64');
    assert.ok(gray.every((v, i) => v === (i % 4 === 3 ? 255 : 128)), 'the pause is mid-gray');
    const first = await firstFrame(page, 20000);
    assert.deepEqual([first.part, first.scene, first.order], r.name === 'skip' ? ['module', -1, 0] : ['stream', 0, -1]);
    const log = await page.evaluate(() => window.runLog);
    assert.ok(log.showAt - log.pauseAt >= 2000, `the pause lasted ${Math.round(log.showAt - log.pauseAt)} ms`);

    // The picture fills the largest 4:3 box of the window, centred, black around it, from a
    // backing store a whole multiple of the mode; the controls are in the margin beside it.
    const box = await page.evaluate(() => {
      const c = document.getElementById('picture'), b = c.getBoundingClientRect();
      return { x: b.x, y: b.y, w: b.width, h: b.height, cw: c.width, ch: c.height, bg: getComputedStyle(document.body).backgroundColor };
    });
    const factor = Math.ceil(960 / r.width);
    assert.deepEqual(box, { x: 160, y: 0, w: 960, h: 720, cw: r.width * factor, ch: r.width * 3 / 4 * factor, bg: 'rgb(0, 0, 0)' });
    const bar = await page.evaluate(() => document.getElementById('bar').getBoundingClientRect().toJSON());
    assert.ok(bar.left >= 1120 && bar.right <= 1280, `the bar at ${bar.left} to ${bar.right} is beside the picture`);

    // The chosen points, as the run passes them.
    const taken = [];
    for (const point of points) {
      const shot = await pictureAt(page, point.part, point.clock, STEP, taken.length < 2);
      if (!shot) continue;  // the run left the part while the previous point was read
      taken.push({ point, shot });
      assert.equal(shot.audio.state, 'running');
      assert.equal(shot.unscaled, 0, `${point.key}: the page's canvas is not the picture blown up by a whole factor`);
      const kind = { 'scene 3': 'stream', 'order 1': 'module' }[point.key];
      if (r.screenshots && kind && !fs.existsSync(path.join(out, `${r.name}-${kind}.png`)))
        await page.screenshot({ path: path.join(out, `${r.name}-${kind}.png`) });
    }
    assert.ok(taken.length >= points.length - 2, `${taken.length} of ${points.length} points were seen`);

    // The sound: the context's clock advances with the wall clock; the show's clock within a
    // part moves with the output frames the page says were heard; and those never run ahead
    // of the context's clock. They fall behind it where the feed ran dry (the page was starved
    // of processor time, and silence was heard): that is reported, and must stay rare.
    const sound = [], soundFaults = [];
    const behind = { ms: 0, of: 0 };
    for (let i = 1; i < taken.length; ++i) {
      const [a, b] = [taken[i - 1].shot, taken[i].shot];
      const wall = b.at - a.at;
      const context = (b.audio.heardAt - a.audio.heardAt) * 1000;
      const heard = (b.audio.heard - a.audio.heard) * 1000 / 44100;
      const line = `${a.probe.part} ${a.probe.clock} to ${b.probe.part} ${b.probe.clock} ms: wall ${wall.toFixed(0)}, context ${context.toFixed(0)}, heard ${heard.toFixed(0)}`;
      const ticked = (b.audio.time - a.audio.time) * 1000;
      if (!(ticked > 0 && Math.abs(ticked - wall) < 250 + wall * 0.01)) soundFaults.push(`the audio clock: ${line}, ticked ${ticked.toFixed(0)}`);
      if (a.probe.part === b.probe.part && b.probe.part !== 'fade') {
        if (heard > context + 25) soundFaults.push(`heard ahead of the context: ${line}`);
        behind.ms += context - heard;
        behind.of += context;
        const shown = b.probe.clock - a.probe.clock;
        sound.push(`${line}, shown ${shown}`);
        if (Math.abs(shown - heard) > 30) soundFaults.push(`the show's clock: ${line}, shown ${shown}`);
      } else {
        sound.push(line);
      }
    }
    sound.push(`heard behind the context by ${behind.ms.toFixed(0)} ms in ${behind.of.toFixed(0)} ms`);
    fs.writeFileSync(path.join(out, r.name + '-sound.txt'), sound.join('\n') + '\n');
    if (behind.ms >= behind.of * 0.1) soundFaults.push(sound[sound.length - 1]);
    assert.deepEqual(soundFaults, []);

    if (r.until) {
      await page.keyboard.press('Escape');
      await waitFor('the end screen after Escape', async () => (await screen(page)) === 'end', 20000);
    } else {
      await waitFor('the end screen', async () => (await screen(page)) === 'end', 300000);
    }
    assert.equal(await page.isVisible('#again'), true);
    assert.equal(await page.isVisible('#picture'), false);
    const end = await page.evaluate(() => window.runLog);
    fs.writeFileSync(path.join(out, r.name + '-rate.txt'),
      `${end.pictures} pictures in ${((end.endedAt - end.pauseAt) / 1000).toFixed(1)} s: ${(end.pictures * 1000 / (end.endedAt - end.pauseAt)).toFixed(1)} a second\n`);

    if (r.again) {
      // Playing again plays at once with the same choices, from the pause on.
      await page.click('#again');
      const again = await waitFor('the pause of the second run', () => page.evaluate(() => window.yulereel.snapshot()), 20000);
      assert.deepEqual([again.probe.part, again.width], ['none', 640]);
      assert.equal(await screen(page), 'picture');
      await page.keyboard.press('Escape');
      await waitFor('the end screen of the second run', async () => (await screen(page)) === 'end', 20000);
    }
    assert.deepEqual(errors, []);

    // Each picture against the native ones at the same clock.
    const at = (frames, shot, by = 0) => frames.get(shot.probe.part + ':' + (shot.probe.clock + by));
    // How much a picture depends on how the frames fell is read from the native rates over the
    // 400 ms about the point: at one clock alone the two rates may agree by chance (scene 3 at
    // 54.18 s: 2.5 levels there, 9 at 54.38 s) where the page's frames, which fall at other
    // steps, do not.
    const around = [-200, -100, 0, 100, 200];
    const numbers = (frames) => [...new Set(taken.flatMap(({ shot }) => around.map((by) => at(frames, shot, by)).filter(Boolean).map((f) => f.n)))]
      .sort((a, b) => a - b);
    const [fastPictures, slowPictures] = await Promise.all([
      nativePictures(dir(100), r.capture, 100, numbers(fast), quitAt), nativePictures(dir(50), r.capture, 50, numbers(slow), quitAt / 2)]);
    const report = [];
    const failures = [];
    for (const { point, shot } of taken) {
      const f = at(fast, shot), s = at(slow, shot);
      const where = `${point.key} at ${shot.probe.part} ${shot.probe.clock} ms`;
      // The run sequence's place at that clock is the native one.
      assert.deepEqual([shot.probe.scene, shot.probe.order, shot.probe.row], [f.scene, f.order, f.row], where);
      const web = Buffer.from(shot.rgba, 'base64');
      const native = fastPictures.get(f.n);
      let check;
      if (f.hash === s.hash) {
        check = 'exact';
        if (!web.equals(native.rgba)) failures.push(`${where}: not the native picture byte for byte`);
      } else {
        const dWeb = distance(grid(web, shot.width, shot.height), grid(native.rgba, shot.width, shot.height));
        let dNative = 0;
        for (const by of around) {
          const fb = at(fast, shot, by), sb = at(slow, shot, by);
          if (!fb || !sb) continue;
          dNative = Math.max(dNative, distance(grid(slowPictures.get(sb.n).rgba, shot.width, shot.height),
                                               grid(fastPictures.get(fb.n).rgba, shot.width, shot.height)));
        }
        const bound = 2 * dNative + 16;
        check = `grid ${dWeb.toFixed(1)} (native rates ${dNative.toFixed(1)}, bound ${bound.toFixed(1)})`;
        if (dWeb > bound) failures.push(`${where}: ${check}`);
        if (f.palette === s.palette) {
          const foreign = foreignPixels(web, native.colours);
          check += `, palette ${foreign} foreign`;
          if (foreign) failures.push(`${where}: ${foreign} pixels in colours not in the native palette`);
        }
      }
      report.push(`${where}: ${check}`);
    }
    fs.writeFileSync(path.join(out, r.name + '-points.txt'), report.join('\n') + '\n');
    assert.deepEqual(failures, []);
  } finally {
    await context.close();
  }
}
