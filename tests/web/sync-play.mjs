// The page played as a visitor plays it, for the end-to-end sync measurement
// (tests/e2e/sync_test.cpp): Debian's Chromium with a window (not headless, so its sound goes to
// the sound server PULSE_SERVER names) in kiosk mode filling the X screen DISPLAY names, the site
// from a local static server, Play pressed, until the part's clock passes UNTIL_MS.
// Usage: node sync-play.mjs SITE QUERY PART UNTIL_MS [MOVE_MS]   (PART: stream or module)
// With MOVE_MS, once the part's clock passes it, Chromium's stream moves to the sound server's
// sink "longer" (pactl), as a user switching outputs mid-show.
// With UNTIL_MS 0 it prints where the picture lies on the screen once the show has laid it out
// ("x y width height", whole pixels inside it) and ends, so a recording can take just that.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [siteArg, query, part, untilArg, moveArg] = process.argv.slice(2);
const site = path.resolve(siteArg);
const until = Number(untilArg);
const moveAt = Number(moveArg || 0);

// Chromium's stream among the sound server's (the tunnel's own is the server's).
function moveChromium() {
  let index = null, current = null;
  for (const line of execFileSync('pactl', ['list', 'sink-inputs'], { encoding: 'utf8' }).split('\n')) {
    const m = /^Sink Input #(\d+)/.exec(line);
    if (m) current = m[1];
    if (/application\.process\.binary = "chrom/.test(line)) index = current;
  }
  if (index === null) throw new Error('no stream of Chromium\'s on the sound server');
  execFileSync('pactl', ['move-sink-input', index, 'longer']);
  console.log('moved stream', index);
}
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://localhost').pathname.slice(1) || 'index.html';
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site) || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

// A persistent context, so the page is in the startup window, which --kiosk makes full screen
// (playwright opens other pages as tabs).
const profile = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'yulereel-sync-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: false,
  viewport: null,
  // The sound server's and the display's variables reach Chromium's audio service.
  env: process.env,
  args: ['--kiosk', '--no-sandbox', '--disable-gpu', '--no-first-run', '--autoplay-policy=no-user-gesture-required',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--window-position=0,0'],
});
let code = 0;
try {
  const page = context.pages()[0] || await context.newPage();
  // How long after its frame's time each animation frame's callback runs (ms, to the nearest), for
  // the log.
  await page.addInitScript(() => {
    const next = window.requestAnimationFrame.bind(window);
    window.frameCallbackLate = {};
    window.requestAnimationFrame = (callback) => next((at) => {
      const late = Math.round(performance.now() - at);
      window.frameCallbackLate[late] = (window.frameCallbackLate[late] || 0) + 1;
      callback(at);
    });
  });
  page.on('console', (m) => console.log('console:', m.text()));
  await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
  await page.locator('#play:not([disabled])').click({ timeout: 30000 });
  // Out of the way of the picture: the bar hides once the pointer has left it.
  await page.mouse.move(1, 1);
  // The frames presented, the gaps between them (to the nearest 8 ms) and the longest, for the log.
  await page.evaluate(() => {
    window.syncFrames = { n: 0, last: 0, longest: 0, gaps: {} };
    window.yulereel.onPresent(() => {
      const f = window.syncFrames, t = performance.now();
      if (f.last) {
        const gap = t - f.last, bin = Math.round(gap / 8.33) * 8.33;
        f.longest = Math.max(f.longest, gap);
        f.gaps[bin.toFixed(0)] = (f.gaps[bin.toFixed(0)] || 0) + 1;
      }
      f.last = t;
      ++f.n;
    });
  });
  const started = Date.now();
  if (!until) {
    await page.waitForFunction(() => window.yulereel.probe() && window.yulereel.screen() === 'picture', null, { timeout: 30000 });
    // The keys' help leaves the bar after 6 s, and the picture grows.
    await new Promise((resolve) => setTimeout(resolve, 7000));
    const r = await page.evaluate(() => {
      const b = document.getElementById('picture').getBoundingClientRect();
      return [Math.ceil(b.left + screenX), Math.ceil(b.top + screenY), Math.floor(b.right + screenX), Math.floor(b.bottom + screenY)];
    });
    console.log(`picture ${r[0]} ${r[1]} ${r[2] - r[0]} ${r[3] - r[1]}`);
  }
  for (let moved = !moveAt; until;) {
    const p = await page.evaluate(() => window.yulereel.probe());
    if (!moved && p && p.part === part && p.clock >= moveAt) {
      moveChromium();
      moved = true;
    }
    if (p && p.part === part && p.clock >= until) break;
    if (Date.now() - started > until + 60000) throw new Error('the show did not get to ' + until + ' ms: ' + JSON.stringify(p));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  console.log('frames:', JSON.stringify(await page.evaluate(() => window.syncFrames)));
  console.log('callbacks late by:', JSON.stringify(await page.evaluate(() => window.frameCallbackLate)));
  console.log('audio:', JSON.stringify(await page.evaluate(() => [window.yulereel.audio(), window.yulereel.probe()])));
} catch (e) {
  console.error('sync-play:', e.message);
  code = 1;
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
  server.close();
}
process.exit(code);
