// The page around the show: loads the program, gives it a canvas, the keys, the mode question,
// the clock and a Web Audio output, and tells plainly what went wrong when something does.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const query = location.search.slice(1);
  // As on the command line: a lowercase 's' anywhere skips the stream part.
  const args = query.includes('s') ? ['s'] : [];
  const modeParam = new URLSearchParams(location.search).get('mode');
  const presetMode = modeParam === 'hi' || modeParam === 'lo' ? modeParam : null;
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;

  // ------------------------------------------------------------ screens

  function showScreen(id) {
    for (const s of document.querySelectorAll('.screen')) s.hidden = s.id !== id;
    $('picture').hidden = id !== null;
    $('bar').classList.remove('away');
    document.body.classList.remove('nocursor');
    const button = id && $(id).querySelector('button');
    if (button) button.focus();
  }

  let failed = false;
  function fail(text, caption) {
    if (failed) return;
    failed = true;
    $('failure-caption').textContent = caption || 'The show cannot play here';
    $('failure-text').textContent = text;
    showScreen('failure');
    if (show) show.quit = true;
  }
  $('failure-reload').addEventListener('click', () => location.reload());

  window.addEventListener('error', (e) => fail('The page met an error: ' + (e.message || e)));
  window.addEventListener('unhandledrejection', (e) => fail('The page met an error: ' + (e.reason && e.reason.message || e.reason)));

  // ------------------------------------------------------------ full screen

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen().catch(() => {});
  }
  $('fullscreen').addEventListener('click', (e) => { toggleFullscreen(); e.currentTarget.blur(); });

  // ------------------------------------------------------------ the picture

  const picture = $('picture');
  const pictureContext = picture.getContext('2d', { alpha: false });
  const modeCanvas = document.createElement('canvas');
  const modeContext = modeCanvas.getContext('2d', { alpha: false });
  let modeImage = null;

  // The largest 4:3 box in the window, centred; the canvas holds the mode blown up by the whole
  // factor that just covers that box (nearest), and the browser takes it smoothly the last bit.
  function layout() {
    if (!modeImage) return;
    const w = window.innerWidth, h = window.innerHeight;
    const boxW = w * 3 >= h * 4 ? h * 4 / 3 : w;
    const boxH = boxW * 3 / 4;
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.max(1, Math.min(Math.ceil(boxW * ratio / modeCanvas.width), Math.ceil(boxH * ratio / modeCanvas.height)));
    if (picture.width !== modeCanvas.width * factor || picture.height !== modeCanvas.height * factor) {
      picture.width = modeCanvas.width * factor;
      picture.height = modeCanvas.height * factor;
    }
    Object.assign(picture.style, {
      width: boxW + 'px', height: boxH + 'px', left: (w - boxW) / 2 + 'px', top: (h - boxH) / 2 + 'px',
    });
    draw();
  }
  function draw() {
    pictureContext.imageSmoothingEnabled = false;
    pictureContext.drawImage(modeCanvas, 0, 0, picture.width, picture.height);
  }
  window.addEventListener('resize', layout);

  function nextFrame() {
    // The next animation frame; a hidden page gets none, so a timer keeps the show going.
    return new Promise((resolve) => {
      let done = false;
      const finish = () => { if (!done) { done = true; resolve(); } };
      requestAnimationFrame(finish);
      setTimeout(finish, 100);
    });
  }

  // ------------------------------------------------------------ keys

  const KEY_NONE = 0, KEY_ESCAPE = 1, KEY_OTHER = 2, KEY_CLOSE = 3;
  let keys = [];
  document.addEventListener('keydown', (e) => {
    if (e.key === 'f' && !e.ctrlKey && !e.metaKey && !e.altKey) toggleFullscreen();
    // Keys belong to the show's picture: none wait from the start screens.
    if (!show || !show.running || !show.displayed) return;
    keys.push(e.key === 'Escape' ? KEY_ESCAPE : KEY_OTHER);
  });

  let barTimer = 0;
  document.addEventListener('mousemove', () => {
    if (!show || !show.running || !show.displayed) return;
    $('bar').classList.remove('away');
    document.body.classList.remove('nocursor');
    clearTimeout(barTimer);
    barTimer = setTimeout(() => {
      if (!show || !show.running) return;
      $('bar').classList.add('away');
      if (show.cursorHidden) document.body.classList.add('nocursor');
    }, 2000);
  });

  // ------------------------------------------------------------ sound

  let audio = null;  // one context for the page, made by the first click
  function unlockAudio() {
    if (!AudioContextClass) return;
    try {
      if (!audio || audio.state === 'closed') audio = new AudioContextClass({ sampleRate: 44100, latencyHint: 'playback' });
    } catch (e) {
      try { audio = new AudioContextClass(); } catch (e2) { audio = null; }
    }
    if (audio && audio.state !== 'running') audio.resume().catch(() => {});
  }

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
      source.connect(audio.destination);
      source.onended = () => feed.sources.delete(source);
      source.start(feed.next);
      feed.sources.add(source);
      feed.next += BLOCK / feed.rate;
      feed.frames += BLOCK;
    }
  }

  const page = {
    title(text) { document.title = text; },
    takeKey() { return show.quit ? KEY_CLOSE : keys.length ? keys.shift() : KEY_NONE; },

    ask(caption, text) {
      $('question-caption').textContent = caption;
      $('question-text').textContent = text;
      showScreen('question');
      return new Promise((resolve) => {
        const answer = (value) => () => {
          // The click is the gesture that lets the page play sound.
          unlockAudio();
          $('answer-yes').onclick = $('answer-no').onclick = null;
          resolve(value);
        };
        $('answer-yes').onclick = answer(1);
        $('answer-no').onclick = answer(0);
      });
    },

    error(caption, text) { fail(text, caption); },
    cursor(visible) {
      show.cursorHidden = !visible;
      document.body.classList.toggle('nocursor', !visible && $('bar').classList.contains('away'));
    },
    sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); },

    display(width, height) {
      if (failed) return false;
      modeCanvas.width = width;
      modeCanvas.height = height;
      modeImage = modeContext.createImageData(width, height);
      for (const s of document.querySelectorAll('.screen')) s.hidden = true;
      picture.hidden = false;
      show.displayed = true;
      layout();
      barTimer = setTimeout(() => $('bar').classList.add('away'), 2000);
      return true;
    },

    present(rgba, width, height) {
      if (modeImage && modeImage.width === width && modeImage.height === height) {
        modeImage.data.set(rgba);
        modeContext.putImageData(modeImage, 0, 0);
        draw();
      }
      for (const watch of [...watchers]) watch(false);
      feedAudio();
      return nextFrame();
    },

    audioStart(rate, render) {
      if (!AudioContextClass) {
        fail('This browser has no Web Audio, which the show needs for its music.');
        return false;
      }
      if (!audio) unlockAudio();
      if (!audio) {
        fail('The browser would not open an audio output for the music.');
        return false;
      }
      Object.assign(feed, { render, rate, next: 0, frames: 0, anchors: [], heard: 0, heardAt: 0 });
      feed.timer = setInterval(feedAudio, 20);
      // A context that never runs would leave the show's clock standing still.
      feed.watchdog = setTimeout(() => {
        if (audio.state !== 'running')
          fail('The audio output would not start (the browser keeps it ' + audio.state + '). Check that this page may play sound, then try again.', 'No sound');
      }, 4000);
      feedAudio();
      return true;
    },

    // Output frames heard now: the context's time less its output latency, through the anchors,
    // never past what was handed over and never back.
    audioHeard() {
      if (!audio || !feed.anchors.length) return feed.heard;
      const t = audio.currentTime - (audio.outputLatency || 0);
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
      if (!failed) showScreen('end');
      for (const watch of [...watchers]) watch(true);
    },
  };

  // ------------------------------------------------------------ loading and running

  let program = null;  // the compiled module, kept for another run
  let show = null;     // the run in progress: its flags
  const watchers = new Set();  // tests' callbacks: after each picture is shown, and at the end

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('could not download ' + src));
      document.head.appendChild(s);
    });
  }

  async function download(url) {
    let response;
    try {
      response = await fetch(url, { cache: 'no-cache' });
    } catch (e) {
      throw new Error('could not download ' + url);
    }
    if (!response.ok) throw new Error('could not download ' + url + ' (' + response.status + ' ' + response.statusText + ')');
    // A length given for an encoded body is that of the encoding, not of what the reader sees.
    const encoding = response.headers.get('Content-Encoding');
    const expected = encoding && encoding !== 'identity' ? 0 : Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let got = 0;
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch (e) {
        throw new Error('the download of ' + url + ' broke off after ' + got + ' bytes');
      }
      if (step.done) break;
      parts.push(step.value);
      got += step.value.length;
      if (expected) $('loading-text').textContent = 'Loading the show\u2026 ' + Math.floor(got * 100 / expected) + '%';
    }
    if (expected && got !== expected)
      throw new Error('the download of ' + url + ' is incomplete (' + got + ' of ' + expected + ' bytes)');
    const bytes = new Uint8Array(got);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return bytes;
  }

  // The program travels gzip-compressed. A server that sends it marked as gzip-encoded has the
  // browser unpack it on the way, and then it arrives as it is.
  const programFile = 'yulereel.wasm.gz';
  async function unpack(bytes) {
    if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (e) {
      throw new Error(programFile + ' is damaged or incomplete (' + e.message + ')');
    }
  }

  async function load() {
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
      return fail('This browser cannot run WebAssembly, which the show is made of. A current Firefox, Chrome, Edge or Safari can.');
    if (!AudioContextClass)
      return fail('This browser has no Web Audio, which the show needs for its music. A current Firefox, Chrome, Edge or Safari has it.');
    if (typeof DecompressionStream !== 'function')
      return fail('This browser cannot unpack the show\u2019s compressed program (it has no DecompressionStream). A current Firefox, Chrome, Edge or Safari can.');
    try {
      const [, packed] = await Promise.all([loadScript('yulereel.js'), download(programFile)]);
      if (typeof window.createShow !== 'function') throw new Error('yulereel.js is damaged');
      const bytes = await unpack(packed);
      try {
        program = await WebAssembly.compile(bytes);
      } catch (e) {
        throw new Error(programFile + ' is damaged or incomplete (' + e.message + ')');
      }
    } catch (e) {
      return fail('The show\u2019s files could not be loaded: ' + e.message + '. Reload the page to try again.');
    }
    if (presetMode) {
      // The mode is answered by the address, but sound still needs a click.
      $('start-text').textContent = (presetMode === 'hi' ? 'High res (640x480)' : 'Low res (320x240)') + ', with sound.';
      showScreen('start');
      $('start-button').onclick = () => { unlockAudio(); run(); };
    } else {
      run();
    }
  }

  function run() {
    show = { running: true, quit: false, displayed: false, cursorHidden: false };
    keys = [];
    const errors = [];
    createShow({
      page,
      noInitialRun: true,
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program),
          (e) => fail('The show could not start: ' + e.message));
        return {};
      },
      preRun: [(m) => { if (presetMode) m.ENV.YULEREEL_MODE = presetMode; }],
      print: (text) => console.log(text),
      printErr: (text) => { errors.push(text); console.warn(text); },
      onAbort: (what) => fail('The show stopped: ' + what + (errors.length ? ' (' + errors.join('; ') + ')' : '')),
    }).then((module) => {
      show.module = module;
      module.callMain(args);
    }, (e) => fail('The show could not start: ' + (e && e.message || e)));
  }

  $('again').addEventListener('click', () => { unlockAudio(); run(); });

  // For tests and tools: what the show presented last, the picture at the mode's size, the audio.
  window.yulereel = {
    probe() {
      if (!show || !show.module) return null;
      const f = show.module._web_run_probe;
      return { part: ['none', 'stream', 'fade', 'module'][f(0)], clock: f(1), scene: f(2), order: f(3), row: f(4), hiRes: f(5) };
    },
    snapshot() {
      const probe = this.probe();
      if (!probe || !modeImage) return null;
      const data = modeContext.getImageData(0, 0, modeCanvas.width, modeCanvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { probe, width: modeCanvas.width, height: modeCanvas.height, rgba: btoa(text) };
    },
    // The context's state and time, and the output frames heard at the context time (less the
    // output latency) when the show last read its clock.
    audio() { return audio ? { state: audio.state, time: audio.currentTime, heard: feed.heard, heardAt: feed.heardAt } : null; },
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

  load();
})();
