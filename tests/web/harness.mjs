// What the browser tests share: a local static server with the ways a real one can misbehave,
// Debian's Chromium through playwright-core, pages in fresh contexts at a desktop or a phone
// viewport with every console error and foreign request kept, and axe-core's check of a screen.
//   YULEREEL_SITE     the built site (build-web/site)
//   YULEREEL_OUT      where screenshots, scratch files and reports go
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const site = path.resolve(process.env.YULEREEL_SITE || 'build-web/site');
export const out = path.resolve(process.env.YULEREEL_OUT || 'build-web/browser-test');
fs.mkdirSync(out, { recursive: true });

// ---------------------------------------------------------------- the server

const types = { '.html': 'text/html', '.js': 'text/javascript', '.gz': 'application/gzip', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png' };

// The first path segment chooses how the site is served:
//   site      as it is, nothing cached
//   missing   without its program
//   partial   the program broken off half way (its whole length announced)
//   encoded   the program sent as a gzip-encoded body, which the browser unpacks itself
//   spa       the program missing, and the server answering with the page in its place
//   wrongtype yulereel.js sent as text/plain, not to be sniffed
//   slow      the program in 32 KiB pieces every 40 ms, its length announced
//   chunked   the same without a length
//   stall     like slow, but the first request for the program stops after a quarter, once
//             `server.stallNext` is set
//   cached    with an ETag and a lifetime of an hour; validated: an ETag, to be revalidated
// Every request is logged in `server.hits`.
const flavours = ['site', 'missing', 'partial', 'encoded', 'spa', 'wrongtype', 'slow', 'chunked', 'stall', 'cached', 'validated'];

function sendSlowly(response, body, upTo) {
  let at = 0;
  const next = () => {
    if (response.destroyed) return;
    if (at >= upTo) { if (upTo >= body.length) response.end(); return; }
    const piece = body.subarray(at, Math.min(at + 32768, upTo));
    at += piece.length;
    response.write(piece);
    setTimeout(next, 40);
  };
  next();
}

function serve(request, response) {
  const url = new URL(request.url, 'http://localhost');
  const [, flavour, ...rest] = url.pathname.split('/');
  const name = rest.join('/') || 'index.html';
  const file = path.join(site, path.normalize(name));
  const program = name.endsWith('.wasm.gz');
  server.hits.push({ flavour, name, conditional: 'if-none-match' in request.headers });
  if (!flavours.includes(flavour) || !file.startsWith(site) || !fs.existsSync(file)
      || ((flavour === 'missing' || flavour === 'spa') && program)) {
    if (flavour === 'spa') {
      const page = fs.readFileSync(path.join(site, 'index.html'));
      response.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': page.length });
      response.end(page);
      return;
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
    return;
  }
  const body = fs.readFileSync(file);
  const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length, 'Cache-Control': 'no-store' };
  if (flavour === 'encoded' && program) Object.assign(headers, { 'Content-Type': 'application/wasm', 'Content-Encoding': 'gzip' });
  if (flavour === 'wrongtype' && name === 'yulereel.js') Object.assign(headers, { 'Content-Type': 'text/plain', 'X-Content-Type-Options': 'nosniff' });
  if (flavour === 'cached' || flavour === 'validated') {
    const tag = '"' + crypto.createHash('sha1').update(body).digest('hex') + '"';
    Object.assign(headers, { ETag: tag, 'Cache-Control': flavour === 'cached' ? 'max-age=3600' : 'no-cache' });
    if (request.headers['if-none-match'] === tag) {
      response.writeHead(304, { ETag: tag, 'Cache-Control': headers['Cache-Control'] });
      response.end();
      return;
    }
  }
  if (program && ['slow', 'chunked', 'stall'].includes(flavour)) {
    if (flavour === 'chunked') delete headers['Content-Length'];
    response.writeHead(200, headers);
    const stall = flavour === 'stall' && server.stallNext;
    if (stall) server.stallNext = false;
    sendSlowly(response, body, stall ? body.length >> 2 : body.length);
    return;
  }
  response.writeHead(200, headers);
  if (flavour === 'partial' && program) {
    response.write(body.subarray(0, body.length >> 1), () => setTimeout(() => response.socket.destroy(), 50));
    return;
  }
  response.end(body);
}

export const server = http.createServer(serve);
server.hits = [];
server.stallNext = false;
export let origin, browser;

export async function start() {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    // --disable-audio-output: Chromium's own fake audio output, which consumes the sound at the
    // real rate, whatever sound hardware the machine has (CI has none). The context runs and its
    // clock advances as with a sound card.
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-audio-output', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows'],
  });
}

export async function stop() {
  await browser?.close();
  server.closeAllConnections();
  server.close();
}

// ---------------------------------------------------------------- pages

// desktop: 16:9, so the 4:3 picture has black on both sides; phone: a 390x844 touch screen,
// held upright; phone-sideways: the same held sideways.
export const devices = {
  desktop: { viewport: { width: 1280, height: 720 } },
  phone: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
  'phone-sideways': { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 },
};

// A page in a fresh context (or in `context`), with every console error (a CSP violation is
// one), page error and request to another origin kept.
export async function open(pathAndQuery, { init, device = 'desktop', options = {}, context } = {}) {
  context = context || await browser.newContext({ ...devices[device], ...options });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  // The page loads nothing from any other origin.
  page.on('request', (q) => { if (!q.url().startsWith(origin + '/')) errors.push('request to ' + q.url()); });
  for (const script of [init].flat()) if (script) await page.addInitScript(script);
  await page.goto(origin + pathAndQuery);
  return { page, context, errors };
}

export const screen = (page) => page.evaluate(() => window.yulereel && window.yulereel.screen());

export async function waitFor(what, check, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first picture of the show (past the pause).
export const firstFrame = (page, timeoutMs = 30000) => waitFor('the first frame', async () => {
  const p = await page.evaluate(() => window.yulereel.probe());
  return p && p.part !== 'none' ? p : null;
}, timeoutMs);

// ---------------------------------------------------------------- accessibility

// axe-core on the screen as it is: no serious or critical violation. Evaluated through the
// debugging protocol, so the page's Content-Security-Policy stays as it is. The full result
// goes to axe-NAME.json.
const axeSource = fs.readFileSync(path.join(here, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');
export async function accessible(page, name) {
  if (!await page.evaluate(() => typeof window.axe === 'object')) await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document));
  fs.writeFileSync(path.join(out, `axe-${name}.json`), JSON.stringify({ violations: result.violations, passes: result.passes.length }, null, 1));
  const bad = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(bad.map((v) => `${v.impact} ${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), [], `axe on ${name}`);
  assert.ok(result.passes.length > 10, `axe on ${name} ran ${result.passes.length} checks`);
}
