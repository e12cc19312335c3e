// The page around the show: its first screen and choices, the download of the program, a canvas,
// the keys and controls, the clock and a Web Audio output, and a plain message for what went wrong.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const params = new URLSearchParams(location.search);
  // A link's query belongs to whoever shares it: only a parameter of its own skips the stream part.
  const skipStream = params.has('s') || params.has('skip');
  const args = skipStream ? ['s'] : [];
  const modeParam = params.get('mode');
  const presetMode = modeParam === 'hi' || modeParam === 'lo' ? modeParam : null;
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  const touch = window.matchMedia('(pointer: coarse)').matches;
  const canFullscreen = !!(document.fullscreenEnabled && document.documentElement.requestFullscreen);
  const STALL_MS = 15000;

  // ------------------------------------------------------------ the visitor's choices

  // Remembered on the device; a mode given by the address is not the visitor's own and is not kept.
  const STORE = 'yulereel.choices';
  function stored() {
    try { return JSON.parse(localStorage.getItem(STORE)) || {}; } catch (e) { return {}; }
  }
  function store(choices) {
    try { localStorage.setItem(STORE, JSON.stringify(choices)); } catch (e) { /* private mode: not kept */ }
  }
  const remembered = stored();
  const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  $('reduce-flashing').checked = typeof remembered.reduceFlashing === 'boolean' ? remembered.reduceFlashing : reducedMotion;
  $(remembered.mode === 'lo' ? 'mode-lo' : 'mode-hi').checked = true;
  if (typeof remembered.volume === 'number') $('volume').value = String(remembered.volume);
  if (presetMode) {
    $('mode-choice').hidden = true;
    $('mode-preset').hidden = false;
    $('mode-preset').textContent = (presetMode === 'hi' ? 'High res (640x480)' : 'Low res (320x240)') + ', as the address asks.';
  }
  if (skipStream) $('running-time').textContent = 'About 1 min 25 s (the first part skipped, as the address asks)';

  function choices() {
    const own = $('mode-lo').checked ? 'lo' : 'hi';
    return { mode: presetMode || own, ownMode: own, reduceFlashing: $('reduce-flashing').checked };
  }
  function remember() {
    const c = choices();
    store({ mode: c.ownMode, reduceFlashing: c.reduceFlashing, volume: Number($('volume').value) });
  }

  // ------------------------------------------------------------ screens and messages

  function say(text) { $('status').textContent = text; }

  function showScreen(id) {
    for (const s of document.querySelectorAll('.screen')) s.hidden = s.id !== id;
    const playing = id === null;
    $('playing').hidden = !playing;
    $('picture').hidden = !playing;
    $('bar').hidden = !playing;
    $('paused-badge').hidden = true;
    $('turn-hint').hidden = true;
    document.body.classList.remove('nocursor');
    if (id) {
      const button = [...$(id).querySelectorAll('button')].find((b) => !b.hidden && !b.disabled && b.offsetParent);
      if (button) button.focus();
    }
  }

  let failed = false;
  // retry: what "Try again" does (null where trying again cannot help, e.g. a missing feature).
  function fail(text, caption, retry = () => location.reload()) {
    if (failed) return;
    failed = true;
    $('failure-caption').textContent = caption || 'The show cannot play here';
    $('failure-text').textContent = text;
    $('failure-retry').hidden = !retry;
    $('failure-retry').onclick = retry && (() => { failed = false; retry(); });
    showScreen('failure');
    say((caption || 'The show cannot play here') + ': ' + text);
    if (show && show.running) {
      show.quit = true;
      releasePause();
    }
  }

  window.addEventListener('error', (e) => fail('The page met an error: ' + (e.message || e)));
  window.addEventListener('unhandledrejection', (e) => fail('The page met an error: ' + (e.reason && e.reason.message || e.reason)));

  // ------------------------------------------------------------ full screen

  function toggleFullscreen() {
    if (!canFullscreen) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  function fullscreenState() {
    const on = !!document.fullscreenElement;
    $('fullscreen').textContent = on ? 'Leave full screen' : 'Full screen';
    $('fullscreen').setAttribute('aria-pressed', String(on));
  }
  $('fullscreen').hidden = !canFullscreen;
  $('fullscreen').addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', () => { fullscreenState(); layout(); });
  if (!canFullscreen) $('keys-help').textContent = 'Keys: Space pauses, M mutes, Escape ends the show.';

  // ------------------------------------------------------------ the picture and the bar

  const picture = $('picture');
  const pictureContext = picture.getContext('2d', { alpha: false });
  const modeCanvas = document.createElement('canvas');
  const modeContext = modeCanvas.getContext('2d', { alpha: false });
  let modeImage = null;
  const bar = $('bar');

  // The largest 4:3 box in an area.
  const fit = (w, h) => (w * 3 >= h * 4 ? [h * 4 / 3, h] : [w, w * 3 / 4]);
  // The bar's size as a column beside the picture or as a row under it, measured as it lays out.
  function barSize(kind, width) {
    bar.className = kind;
    Object.assign(bar.style, { left: '0px', top: '0px', width: width + 'px', height: 'auto' });
    return [bar.offsetWidth, bar.offsetHeight];
  }
  const COLUMN = 160;

  // The picture is the largest 4:3 box that leaves room for the bar: in the margin beside it or
  // below it where the window has one, else beside or below a slightly smaller picture,
  // whichever leaves the larger. The canvas holds the mode blown up by the whole factor that just
  // covers that box (nearest), and the browser takes it smoothly the last bit.
  function layout() {
    if (!modeImage || picture.hidden) return;
    const w = window.innerWidth, h = window.innerHeight;
    const wasAway = bar.classList.contains('away'), wasDim = bar.classList.contains('dim');
    const [, columnH] = barSize('column', COLUMN);
    const [, rowH] = barSize('row', w);
    let [boxW, boxH] = fit(w, h);
    let x = (w - boxW) / 2, y = (h - boxH) / 2, place;
    if (x >= COLUMN && columnH <= h) place = 'column';
    else if (y >= rowH) place = 'row';
    else {
      const [cw, ch] = columnH <= h ? fit(w - COLUMN, h) : [0, 0];
      const [rw, rh] = fit(w, h - rowH);
      if (cw >= rw) { [boxW, boxH] = [cw, ch]; x = (w - COLUMN - cw) / 2; y = (h - ch) / 2; place = 'column'; }
      else { [boxW, boxH] = [rw, rh]; x = (w - rw) / 2; y = (h - rowH - rh) / 2; place = 'row'; }
    }
    bar.className = place;
    if (place === 'column') Object.assign(bar.style, { left: w - COLUMN + 'px', top: '0px', width: COLUMN + 'px', height: h + 'px' });
    else Object.assign(bar.style, { left: '0px', top: h - rowH + 'px', width: w + 'px', height: rowH + 'px' });
    bar.classList.toggle('away', wasAway);
    bar.classList.toggle('dim', wasDim);

    const ratio = window.devicePixelRatio || 1;
    const factor = Math.max(1, Math.min(Math.ceil(boxW * ratio / modeCanvas.width), Math.ceil(boxH * ratio / modeCanvas.height)));
    if (picture.width !== modeCanvas.width * factor || picture.height !== modeCanvas.height * factor) {
      picture.width = modeCanvas.width * factor;
      picture.height = modeCanvas.height * factor;
    }
    Object.assign(picture.style, { width: boxW + 'px', height: boxH + 'px', left: x + 'px', top: y + 'px' });
    const badge = $('paused-badge');
    Object.assign(badge.style, { left: x + boxW / 2 - badge.offsetWidth / 2 + 'px', top: y + boxH / 2 - badge.offsetHeight / 2 + 'px' });
    // A phone held upright shows the picture at a third of its height.
    const hint = $('turn-hint');
    hint.hidden = !(touch && h > w && place === 'row');
    hint.style.top = y + boxH + 16 + 'px';
    draw();
  }
  function draw() {
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(modeCanvas, 0, 0, picture.width, picture.height);
  }
  window.addEventListener('resize', layout);

  // The bar fades after a while without the mouse (dims, on a touch screen), and comes back with
  // the mouse, a touch or the keyboard's focus; it stays while the show is paused or while the
  // keyboard is in it.
  let barTimer = 0, byKeyboard = false;
  function wakeBar() {
    if (!show || !show.displayed) return;
    bar.classList.remove('away', 'dim');
    document.body.classList.remove('nocursor');
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      if (!show || !show.running || clock.pausedAt !== null || byKeyboard && bar.contains(document.activeElement)) return;
      bar.classList.add(touch ? 'dim' : 'away');
      if (show.cursorHidden && !touch) document.body.classList.add('nocursor');
    }, touch ? 4000 : 2500);
  }
  document.addEventListener('mousemove', wakeBar);
  document.addEventListener('pointerdown', () => { byKeyboard = false; wakeBar(); }, true);
  document.addEventListener('keydown', () => { byKeyboard = true; }, true);
  bar.addEventListener('focusin', wakeBar);

  // The display's refresh interval, from the animation frames' times.
  let refreshMs = 1000 / 60, lastFrameAt = 0;
  // Calls `draw` in the next animation frame and resolves once that frame's rendering is done (a
  // task later), so the show's work on its next picture never delays the frame that shows this
  // one: with that work inside the frame, Chromium now and then shows every frame a refresh late
  // for a whole run. A hidden page gets no animation frames, so a timer keeps the show going.
  const afterFrame = new MessageChannel();
  const afterFrameWaiting = [];
  afterFrame.port1.onmessage = () => afterFrameWaiting.shift()();
  function nextFrame(draw = () => {}) {
    return new Promise((resolve) => {
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        draw();
        afterFrameWaiting.push(resolve);
        afterFrame.port2.postMessage(0);
      };
      requestAnimationFrame((at) => {
        const gap = at - lastFrameAt;
        if (gap > 4 && gap < 50) refreshMs += (gap - refreshMs) * 0.05;
        lastFrameAt = at;
        finish();
      });
      setTimeout(finish, 100);
    });
  }

  // ------------------------------------------------------------ pause and the page's clock

  // While paused the page's clock stands still and the audio context is suspended, so both of
  // the show's clocks (the ticks and the frames heard) resume where they stopped.
  const clock = { pausedAt: null, pausedFor: 0, waiting: [] };
  const now = () => (clock.pausedAt !== null ? clock.pausedAt : performance.now()) - clock.pausedFor;
  function untilResumed() {
    return clock.pausedAt === null || show.quit || show.ending ? Promise.resolve() : new Promise((resolve) => clock.waiting.push(resolve));
  }
  function releasePause() {
    for (const resolve of clock.waiting.splice(0)) resolve();
  }
  function setPaused(on) {
    if (!show || !show.running || !show.displayed || on === (clock.pausedAt !== null)) return;
    if (on) {
      clock.pausedAt = performance.now();
      if (audio) audio.suspend().catch(() => {});
      say('Paused');
    } else {
      clock.pausedFor += performance.now() - clock.pausedAt;
      clock.pausedAt = null;
      const go = () => { if (clock.pausedAt === null) releasePause(); };
      if (audio) audio.resume().then(go, go); else go();
      say('Playing');
    }
    $('pause').textContent = on ? 'Resume' : 'Pause';
    $('pause').setAttribute('aria-pressed', String(on));
    $('paused-badge').hidden = !on;
    layout();
    wakeBar();
  }
  const togglePause = () => setPaused(clock.pausedAt === null);
  $('pause').addEventListener('click', togglePause);

  // Ends the show as Escape does, paused or not.
  function endShow() {
    if (!show || !show.running || !show.displayed) return;
    keys.push(KEY_ESCAPE);
    show.ending = true;
    releasePause();
  }
  $('stop').addEventListener('click', endShow);

  // ------------------------------------------------------------ keys

  const KEY_NONE = 0, KEY_ESCAPE = 1, KEY_OTHER = 2, KEY_CLOSE = 3;
  let keys = [];
  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === 'f' || e.key === 'F') { toggleFullscreen(); return; }
    // Keys belong to the show's picture: none wait from the other screens.
    if (!show || !show.running || !show.displayed) return;
    if (e.key === 'Escape') { endShow(); return; }
    // A control's own keys stay its own: Space and Enter on a button, arrows on the volume.
    const control = e.target instanceof HTMLElement && e.target.closest('button, input, a');
    if (control && /^( |Enter|Arrow.*|Home|End|Page.*)$/.test(e.key)) return;
    if (e.key === 'Tab' || e.key === 'Shift') return;
    if (e.key === ' ' || e.key === 'k' || e.key === 'K') { e.preventDefault(); togglePause(); return; }
    if (e.key === 'm' || e.key === 'M') { toggleMute(); return; }
    keys.push(KEY_OTHER);
  });

  // ------------------------------------------------------------ sound

  let audio = null;  // one context for the page, made by the first click
  let gain = null;   // the music's level as heard: the show's clocks do not see it
  function unlockAudio() {
    if (!AudioContextClass) return;
    try {
      if (!audio || audio.state === 'closed') {
        audio = new AudioContextClass({ sampleRate: 44100, latencyHint: 'playback' });
        gain = null;
      }
    } catch (e) {
      try { audio = new AudioContextClass(); gain = null; } catch (e2) { audio = null; }
    }
    if (audio && !gain) {
      gain = audio.createGain();
      gain.connect(audio.destination);
      setLevel();
    }
    if (audio && audio.state !== 'running') audio.resume().catch(() => {});
  }

  let muted = false;
  function setLevel() {
    const v = Number($('volume').value) / 100;
    // Squared, so that the slider's middle sounds like the middle.
    if (gain) gain.gain.value = muted ? 0 : v * v;
    $('mute').textContent = muted ? 'Unmute' : 'Mute';
    $('mute').setAttribute('aria-pressed', String(muted));
    $('volume').setAttribute('aria-valuetext', muted ? 'muted' : $('volume').value + ' %');
  }
  function toggleMute() {
    muted = !muted;
    setLevel();
    say(muted ? 'Muted' : 'Sound on');
  }
  $('mute').addEventListener('click', toggleMute);
  $('volume').addEventListener('input', () => { muted = false; setLevel(); });
  $('volume').addEventListener('change', remember);

  // Blocks handed to the context back to back, half a second ahead of what is heard, so that a
  // page starved of processor time for a moment still plays on (at a quarter second, three shows
  // at once on a busy machine ran dry for 1 to 20 % of the time). The show's clocks follow what
  // is heard, so the lead does not move them. `anchors` map context times to output frames: a
  // new one starts after a gap in the feed.
  const BLOCK = 2048, LEAD = 0.5;
  const feed = { render: null, rate: 44100, next: 0, frames: 0, anchors: [], sources: new Set(), timer: 0, heard: 0, heardAt: 0, watchdog: 0 };

  function feedAudio() {
    if (!feed.render || !audio || audio.state !== 'running') return;
    const now = audio.currentTime;
    if (feed.next < now + 0.02) {
      feed.next = now + 0.05;
      feed.anchors.push({ time: feed.next, frame: feed.frames });
      if (feed.anchors.length > 2) feed.anchors.shift();
    }
    while (feed.next < now + LEAD) {
      const samples = feed.render(BLOCK);
      const buffer = audio.createBuffer(2, BLOCK, feed.rate);
      const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
      for (let i = 0; i < BLOCK; ++i) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
      }
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(gain);
      source.onended = () => feed.sources.delete(source);
      source.start(feed.next);
      feed.sources.add(source);
      feed.next += BLOCK / feed.rate;
      feed.frames += BLOCK;
    }
  }

  // The output's timestamp counts once it has moved, and stops counting once it has stood still
  // for this long while the context ran (it moves a callback at a time: tens of ms).
  const STAMP_STILL_MS = 250;
  const stamp = {};
  const stampReset = () => Object.assign(stamp, { context: -1, performance: -1, movedAt: 0, moving: false, good: null });
  stampReset();
  // The context time being heard now (see audioHeard).
  function heardTime() {
    const at = performance.now(), contextTime = audio.currentTime;
    const s = audio.state === 'running' && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (s && s.performanceTime > 0 && s.contextTime > 0) {
      if (s.contextTime !== stamp.context || s.performanceTime !== stamp.performance) {
        stamp.moving = stamp.context >= 0;
        stamp.context = s.contextTime;
        stamp.performance = s.performanceTime;
        stamp.movedAt = at;
      } else if (at - stamp.movedAt > STAMP_STILL_MS) {
        stamp.moving = false;
      }
    } else {
      stamp.moving = false;
    }
    if (stamp.moving) {
      const heard = Math.min(stamp.context + (at - stamp.performance) / 1000, contextTime);
      stamp.good = { heard, contextTime };
      return heard;
    }
    if (stamp.good) return Math.min(stamp.good.heard + (contextTime - stamp.good.contextTime), contextTime);
    return contextTime - (audio.outputLatency || 0);
  }

  // ------------------------------------------------------------ what the show calls

  let keyHelpShown = false;
  const page = {
    title(text) { document.title = text; },
    takeKey() { return show.quit ? KEY_CLOSE : keys.length ? keys.shift() : KEY_NONE; },
    now,

    // The first screen asked this before the run and the page hands the answer over as
    // YULEREEL_MODE, so the show asks here only if that never reached it: the same answer.
    ask() { return Promise.resolve(choices().mode === 'hi' ? 1 : 0); },

    error(caption, text) { fail(text, caption); },
    cursor(visible) {
      show.cursorHidden = !visible;
      document.body.classList.toggle('nocursor', !visible && bar.classList.contains('away'));
    },
    // In the page's clock, so a pause during the show's own pause lengthens it; Escape ends it.
    sleep(ms) {
      const until = now() + ms;
      return new Promise((resolve) => {
        const tick = () => {
          const left = until - now();
          if (left <= 0 || show.quit || show.ending) resolve();
          else setTimeout(tick, Math.min(left, 50));
        };
        tick();
      });
    },

    display(width, height) {
      if (failed) return false;
      modeCanvas.width = width;
      modeCanvas.height = height;
      modeImage = modeContext.createImageData(width, height);
      showScreen(null);
      show.displayed = true;
      // The keys once a visit, for a few seconds, where there is a keyboard.
      $('keys-help').hidden = touch || keyHelpShown;
      if (!touch && !keyHelpShown) setTimeout(() => { $('keys-help').hidden = true; layout(); }, 6000);
      keyHelpShown = true;
      fullscreenState();
      layout();
      wakeBar();
      say('The show is playing.');
      return true;
    },

    // The picture is copied at once (the show's buffer is its own again) and drawn in the next
    // animation frame.
    present(rgba, width, height) {
      const fits = modeImage && modeImage.width === width && modeImage.height === height;
      if (fits) modeImage.data.set(rgba);
      feedAudio();
      return untilResumed().then(() => nextFrame(() => {
        if (fits) {
          modeContext.putImageData(modeImage, 0, 0);
          draw();
        }
        for (const watch of [...watchers]) watch(false);
      }));
    },

    // How much later than now the picture being made is half-way through its time on screen
    // (ms): it is drawn in the next animation frame and stays until the one after.
    frameLead() { return Math.max(lastFrameAt + refreshMs - performance.now(), 0) + refreshMs / 2; },

    audioStart(rate, render) {
      if (!AudioContextClass) {
        fail('This browser has no Web Audio, which the show needs for its music.', null, null);
        return false;
      }
      if (!audio) unlockAudio();
      if (!audio) {
        fail('The browser would not open an audio output for the music.', 'No sound', backToStart);
        return false;
      }
      Object.assign(feed, { render, rate, next: 0, frames: 0, anchors: [], heard: 0, heardAt: 0 });
      stampReset();
      feed.timer = setInterval(feedAudio, 20);
      // A context that never runs would leave the show's clock standing still.
      feed.watchdog = setTimeout(() => {
        if (audio.state !== 'running' && clock.pausedAt === null)
          fail('The audio output would not start (the browser keeps it ' + audio.state + '). Check that this page may play sound, then try again.', 'No sound', backToStart);
      }, 4000);
      feedAudio();
      return true;
    },

    // Output frames heard now: the context time being heard, through the anchors, never past
    // what was handed over and never back. The context's time moves a whole callback at a time
    // (tens of ms with the 'playback' hint, which spread the picture over as much), so the
    // output's own timestamp (the context time heard at a moment of the page's clock) is carried
    // on to now. An output without one, or whose timestamp stands still while the context plays
    // on (a browser with no real output may never move it), falls back to the context's time:
    // on from where the timestamp was last good, so the clock neither jumps nor changes its
    // latency, or less the output latency where it never was.
    audioHeard() {
      if (!audio || !feed.anchors.length) return feed.heard;
      const t = heardTime();
      feed.heardAt = t;
      let anchor = null, nextAnchor = null;
      for (const a of feed.anchors) {
        if (a.time <= t) anchor = a;
        else if (!nextAnchor) nextAnchor = a;
      }
      if (anchor) {
        const limit = nextAnchor ? nextAnchor.frame : feed.frames;
        const frames = Math.min(anchor.frame + (t - anchor.time) * feed.rate, limit);
        if (frames > feed.heard) feed.heard = frames;
      }
      return feed.heard;
    },

    audioStop() {
      clearInterval(feed.timer);
      clearTimeout(feed.watchdog);
      feed.render = null;
      for (const s of feed.sources) { try { s.stop(); } catch (e) { /* not started */ } }
      feed.sources.clear();
    },

    ended() {
      show.running = false;
      if (clock.pausedAt !== null) {
        clock.pausedFor += performance.now() - clock.pausedAt;
        clock.pausedAt = null;
        if (audio) audio.resume().catch(() => {});
      }
      $('pause').textContent = 'Pause';
      $('pause').setAttribute('aria-pressed', 'false');
      if (!failed) {
        showScreen('end');
        say('The show has ended.');
      }
      for (const watch of [...watchers]) watch(true);
    },
  };

  // ------------------------------------------------------------ loading

  let program = null;  // the compiled module, kept for another run
  let show = null;     // the run in progress: its flags
  let scriptLoaded = null;
  let loading = null;  // the download in progress
  let playWanted = false;
  const watchers = new Set();  // tests' callbacks: after each picture is shown, and at the end

  const MB = (bytes) => (bytes / 1e6).toFixed(1) + ' MB';
  class Stall extends Error {}

  // Why a script would not load: the file missing, or sent as a type browsers do not run.
  async function scriptTrouble(src) {
    try {
      const response = await fetch(src);
      if (!response.ok) return 'could not download ' + src + ' (' + response.status + ' ' + response.statusText + ')';
      const type = (response.headers.get('Content-Type') || 'no type').split(';')[0].trim();
      if (!/^(text|application)\/(x-)?(javascript|ecmascript)$/i.test(type))
        return 'the server sends ' + src + ' as ' + type + ', not as JavaScript, so the browser will not run it (the server must send .js files as text/javascript)';
      return src + ' is damaged';
    } catch (e) {
      return 'could not download ' + src;
    }
  }
  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => { s.remove(); scriptTrouble(src).then((why) => reject(new Error(why))); };
      document.head.appendChild(s);
    });
  }

  function progress(got, total) {
    const bar = $('progress');
    if (total) {
      bar.value = Math.min(got / total, 1);
      $('progress-text').textContent = 'Loading the show\u2026 ' + MB(got) + ' of ' + MB(total);
    } else {
      bar.removeAttribute('value');  // indeterminate: the server did not say how much will come
      $('progress-text').textContent = 'Loading the show\u2026 ' + MB(got) + ' so far';
    }
    const quarter = total ? Math.floor(got * 4 / total) : 0;
    if (quarter > loading.quarter && quarter < 4) say('Loading the show: ' + quarter * 25 + ' %');
    loading.quarter = Math.max(loading.quarter, quarter);
  }

  // The program, with progress; no bytes for STALL_MS is a stall. The browser's cache and the
  // server's validators decide whether it comes again.
  async function download(url) {
    const controller = new AbortController();
    let stalled = false, timer = 0, got = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => { stalled = true; controller.abort(); }, STALL_MS);
    };
    watch();
    loading.abort = () => controller.abort();
    try {
      let response;
      try {
        response = await fetch(url, { signal: controller.signal });
      } catch (e) {
        if (stalled) throw new Stall('The server has not answered for ' + STALL_MS / 1000 + ' s.');
        throw new Error('could not download ' + url + ' (no answer from the server)');
      }
      if (!response.ok) throw new Error('could not download ' + url + ' (' + response.status + ' ' + response.statusText + ')');
      // A length given for an encoded body is that of the encoding, not of what the reader sees.
      const encoding = response.headers.get('Content-Encoding');
      const expected = encoding && encoding !== 'identity' ? 0 : Number(response.headers.get('Content-Length')) || 0;
      const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
      const reader = response.body.getReader();
      const parts = [];
      progress(0, expected);
      for (;;) {
        let step;
        try {
          step = await reader.read();
        } catch (e) {
          if (stalled) throw new Stall('Nothing has arrived for ' + STALL_MS / 1000 + ' s (' + MB(got) + (expected ? ' of ' + MB(expected) : '') + ' loaded).');
          throw new Error('the download of ' + url + ' broke off after ' + got + ' bytes');
        }
        if (step.done) break;
        watch();
        parts.push(step.value);
        got += step.value.length;
        progress(got, expected);
      }
      if (expected && got !== expected)
        throw new Error('the download of ' + url + ' is incomplete (' + got + ' of ' + expected + ' bytes)');
      const bytes = new Uint8Array(got);
      let at = 0;
      for (const p of parts) { bytes.set(p, at); at += p.length; }
      return { bytes, type };
    } finally {
      clearTimeout(timer);
    }
  }

  // The program travels gzip-compressed. A server that sends it marked as gzip-encoded has the
  // browser unpack it on the way, and then it arrives as it is.
  const programFile = 'yulereel.wasm.gz';
  async function unpack({ bytes, type }) {
    const gzip = bytes[0] === 0x1f && bytes[1] === 0x8b;
    const wasm = bytes[0] === 0 && bytes[1] === 0x61 && bytes[2] === 0x73 && bytes[3] === 0x6d;
    if (!gzip && !wasm) {
      // A server that answers every address with a page (or an error text) sends that instead.
      if (/^text\/|html|xml|json/.test(type))
        throw new Error('the server answered ' + programFile + ' with ' + type + ' (a page, not the program): the file may be missing there');
      throw new Error(programFile + ' is not the show\u2019s program (neither gzip nor WebAssembly' + (type ? ', sent as ' + type : '') + ')');
    }
    if (!gzip) return bytes;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (e) {
      throw new Error(programFile + ' is damaged or incomplete (' + e.message + ')');
    }
  }

  function missingFeature() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
      return 'This browser cannot run WebAssembly, which the show is made of. A current Firefox, Chrome, Edge or Safari can.';
    if (!AudioContextClass)
      return 'This browser has no Web Audio, which the show needs for its music. A current Firefox, Chrome, Edge or Safari has it.';
    if (typeof DecompressionStream !== 'function')
      return 'This browser cannot unpack the show\u2019s compressed program (it has no DecompressionStream). A current Firefox, Chrome, Edge or Safari can.';
    return null;
  }

  async function load() {
    loading = { quarter: 0, abort: null };
    $('loading').hidden = false;
    $('stall').hidden = true;
    $('progress').value = 0;
    $('progress-text').textContent = 'Loading the show\u2026';
    say('Loading the show.');
    try {
      scriptLoaded = scriptLoaded || loadScript('yulereel.js').catch((e) => { scriptLoaded = null; throw e; });
      const [, packed] = await Promise.all([scriptLoaded, download(programFile)]);
      if (typeof window.createShow !== 'function') throw new Error('yulereel.js is damaged');
      $('progress-text').textContent = 'Unpacking the show\u2026';
      const bytes = await unpack(packed);
      try {
        program = await WebAssembly.compile(bytes);
      } catch (e) {
        throw new Error(programFile + ' is damaged or incomplete (' + e.message + ')');
      }
    } catch (e) {
      if (e instanceof Stall) {
        $('stall-text').textContent = 'The download has stalled. ' + e.message + ' The connection may be down.';
        $('stall').hidden = false;
        say('The download has stalled. ' + e.message);
        if (document.activeElement === $('play') || document.activeElement === document.body) $('retry').focus();
        return;
      }
      return fail('The show\u2019s files could not be loaded: ' + e.message + '.', null, () => { showScreen('start'); playReady(); load(); });
    }
    $('loading').hidden = true;
    say('The show is loaded.' + (playWanted ? '' : ' Press Play to start.'));
    if (playWanted) startSoon();
  }
  $('retry').addEventListener('click', () => { $('play').focus(); load(); });

  // ------------------------------------------------------------ running

  function playReady() {
    playWanted = false;
    $('play').disabled = false;
    $('play').textContent = 'Play';
  }
  function backToStart() {
    playReady();
    showScreen('start');
  }

  $('play').addEventListener('click', () => {
    remember();
    // The click is the gesture that lets the page play sound.
    unlockAudio();
    playWanted = true;
    $('play').disabled = true;
    $('play').textContent = program ? 'Starting\u2026' : 'Starting once loaded\u2026';
    say(program ? 'Starting the show.' : 'The show starts once it is loaded.');
    if (program) startSoon();
  });

  // The start-up work is a few hundred ms on the page's one thread: the "Starting" it shows is on
  // the screen first.
  function startSoon() {
    $('play').textContent = 'Starting\u2026';
    nextFrame().then(nextFrame).then(run);
  }

  function run() {
    if (show && show.running) return;
    const c = choices();
    show = { running: true, quit: false, ending: false, displayed: false, cursorHidden: false };
    keys = [];
    clock.pausedAt = null;
    const errors = [];
    createShow({
      page,
      noInitialRun: true,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program),
          (e) => fail('The show could not start: ' + e.message));
        return {};
      },
      preRun: [(m) => {
        m.ENV.YULEREEL_MODE = c.mode;
        if (c.reduceFlashing) m.ENV.YULEREEL_REDUCE_FLASHING = '1';
        // The picture later (earlier when negative) by so many ms, for an output that misreports
        // its latency; the show checks the value and says on the console when it ignores one.
        if (params.has('av-offset')) m.ENV.YULEREEL_AV_OFFSET_MS = params.get('av-offset');
      }],
      print: (text) => console.log(text),
      printErr: (text) => { errors.push(text); console.warn(text); },
      onAbort: (what) => fail('The show stopped: ' + what + (errors.length ? ' (' + errors.join('; ') + ')' : '')),
    }).then((module) => {
      show.module = module;
      module.callMain(args);
    }, (e) => fail('The show could not start: ' + (e && e.message || e)));
  }

  // Again with the same choices, at once; or back to the first screen to change them.
  $('again').addEventListener('click', () => { unlockAudio(); run(); });
  $('back').addEventListener('click', backToStart);

  // For tests and tools: what the show presented last, the picture at the mode's size, the audio.
  window.yulereel = {
    probe() {
      if (!show || !show.module) return null;
      const f = show.module._web_run_probe;
      return { part: ['none', 'stream', 'fade', 'module'][f(0)], clock: f(1), scene: f(2), order: f(3), row: f(4), hiRes: f(5), reduceFlashing: f(6) };
    },
    snapshot() {
      const probe = this.probe();
      if (!probe || !modeImage) return null;
      const data = modeContext.getImageData(0, 0, modeCanvas.width, modeCanvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { probe, width: modeCanvas.width, height: modeCanvas.height, rgba: btoa(text) };
    },
    // The context's state and time, the output frames heard at the context time (less the
    // output latency) when the show last read its clock, the level and the page's clock.
    audio() {
      return audio ? { state: audio.state, time: audio.currentTime, heard: feed.heard, heardAt: feed.heardAt,
        gain: gain ? gain.gain.value : null, paused: clock.pausedAt !== null, now: now() } : null;
    },
    // fn(ended) right after each picture is on the canvas (ended false), and once the show has
    // ended (true), so a test sees every frame; returns what removes it.
    onPresent(fn) {
      watchers.add(fn);
      return () => watchers.delete(fn);
    },
    screen() {
      const s = [...document.querySelectorAll('.screen')].find((e) => !e.hidden);
      return s ? s.id : picture.hidden ? null : 'picture';
    },
  };

  const missing = missingFeature();
  if (missing) {
    $('loading').hidden = true;
    $('play').disabled = true;
    fail(missing, null, null);
  } else {
    showScreen('start');
    load();
  }
})();
