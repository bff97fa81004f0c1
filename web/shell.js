// The page around the game's WebAssembly build: WebGL2 check, one tab at a
// time, loading (streamed, with progress over every byte), the data directory
// on IndexedDB, the service worker for offline starts and updates, pause and
// audio off when hidden, the render cap, and the hooks the browser test reads
// (window.drGame).
"use strict";
(function () {
  const DATA_DIR = "/persist";
  const LOCK = "discrelay-game";
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const progress = document.getElementById("progress");
  const statusLine = document.getElementById("status");
  const message = document.getElementById("message");
  const messageText = document.getElementById("message-text");
  const messageButton = document.getElementById("message-button");
  const buildInfo = JSON.parse(document.getElementById("dr-build").textContent);

  /// A message over the page; with `button` ([label, action]) a button under it.
  function showMessage(text, button) {
    loading.hidden = true;
    messageText.textContent = text;
    messageButton.hidden = !button;
    if (button) {
      messageButton.textContent = button[0];
      messageButton.onclick = button[1];
    }
    message.hidden = false;
  }
  function hideMessage() { message.hidden = true; }

  const probe = document.createElement("canvas");
  if (!probe.getContext("webgl2")) {
    showMessage("Disc Relay needs WebGL2, which this browser does not offer (or has switched off). " +
                "Try a current Chrome, Firefox or Safari, or turn on hardware acceleration.");
    window.drGame = { noWebGL2: true };
    return;
  }

  // Extra arguments and files for tests and tools: ?args=--seed%205 or
  // window.DR_ARGS / window.DR_FILES set before this script runs.
  const query = new URLSearchParams(location.search);
  const extraArgs = (window.DR_ARGS || []).concat(query.get("args") ? query.get("args").split(" ").filter(Boolean) : []);
  const files = window.DR_FILES || {};

  // Render cap: the canvas has at most this many pixels per CSS pixel
  // (?maxdpr=3, or window.DR_MAX_DPR; 0 means the device's full ratio).
  const capText = query.get("maxdpr") !== null ? query.get("maxdpr") : window.DR_MAX_DPR;
  const maxPixelRatio = capText === undefined || capText === null || capText === "" || isNaN(Number(capText))
    ? 2 : Number(capText);

  const game = { version: buildInfo.version, loadStart: performance.now(), firstFrameAt: 0, ended: false,
                 exitCode: null, syncs: 0, lines: [], started: false, stopped: false, bytes: 0, totalBytes: 0,
                 progress: [], persist: null, audioState: function () { return audioContext() && audioContext().state; } };
  window.drGame = game;

  // Copies of the data directory to IndexedDB: one at a time, a request
  // during a copy runs one more copy right after it. A copy takes a few
  // IndexedDB round trips, and a tab closed meanwhile would lose it, so every
  // committed store write is also put at once in a small journal in
  // localStorage (which the browser keeps even when the page goes away at
  // once); the journal is dropped when IndexedDB has caught up with it, and
  // replayed at start when it is newer than what IndexedDB holds. A tab that
  // has handed the game to another one copies nothing any more.
  const JOURNAL_KEY = "discrelay-store-journal";
  const JOURNALED = ["prefs.sqlite"];
  const SEQ_FILE = DATA_DIR + "/.store-seq";
  let seq = 0;
  let syncing = false, again = false;
  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  function fromBase64(text) {
    const raw = atob(text), bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  function journal() {
    if (game.stopped) return;
    const FS = Module.FS;
    seq++;
    const entry = { seq: seq, files: {} };
    for (const name of JOURNALED) {
      try { entry.files[name] = toBase64(FS.readFile(DATA_DIR + "/" + name)); } catch (e) { /* not there yet */ }
    }
    FS.writeFile(SEQ_FILE, String(seq));
    try { localStorage.setItem(JOURNAL_KEY, JSON.stringify(entry)); }
    catch (e) { console.warn("discrelay: no room for the store journal; IndexedDB only", e); }
  }
  function restoreJournal() {
    const FS = Module.FS;
    let stored = 0;
    try { stored = Number(FS.readFile(SEQ_FILE, { encoding: "utf8" })) || 0; } catch (e) { /* first run */ }
    seq = stored;
    let entry = null;
    try { entry = JSON.parse(localStorage.getItem(JOURNAL_KEY) || "null"); } catch (e) { entry = null; }
    if (!entry || !(entry.seq > stored)) return false;
    for (const name of Object.keys(entry.files)) FS.writeFile(DATA_DIR + "/" + name, fromBase64(entry.files[name]));
    seq = entry.seq;
    FS.writeFile(SEQ_FILE, String(seq));
    game.restoredFromJournal = true;
    return true;
  }
  function sync() {
    if (!window.Module || !Module.FS || !game.started || game.stopped) return;
    if (syncing) { again = true; return; }
    syncing = true;
    const upTo = seq;
    Module.FS.syncfs(false, function (err) {
      syncing = false;
      game.syncs++;
      if (err) {
        console.error("discrelay: saving to IndexedDB failed", err);
      } else {
        try {
          const entry = JSON.parse(localStorage.getItem(JOURNAL_KEY) || "null");
          if (entry && entry.seq <= upTo) localStorage.removeItem(JOURNAL_KEY);
        } catch (e) { /* keep it */ }
      }
      if (again) { again = false; sync(); }
    });
  }
  game.sync = sync;
  game.writes = 0; // committed store writes so far
  game.prefs = function () { return JSON.parse(Module.UTF8ToString(Module._dr_web_prefs())); };
  game.syncIdle = function () { return !syncing && !again; };
  game.readFile = function (path) {
    try { return Module.FS.readFile(path, { encoding: "utf8" }); } catch (e) { return null; }
  };

  function setProgress(fraction, text) {
    progress.style.width = (Math.max(0, Math.min(1, fraction)) * 100).toFixed(1) + "%";
    if (text) statusLine.textContent = text;
  }

  function audioContext() { return window.Module && Module.SDL2 && Module.SDL2.audioContext; }

  // ---- Loading: the game's three files at once, every byte counted ---------
  // The wasm is compiled while it streams in; the data package and the
  // script are handed to the runtime when all of them are here. Sizes are
  // the files' own (the build writes them into the page), so the bar is the
  // same whether the bytes come compressed, from the HTTP cache or from the
  // service worker.
  const gameFiles = ["index.js", "index.wasm", "index.data"];
  game.totalBytes = gameFiles.reduce(function (n, f) { return n + buildInfo.files[f].size; }, 0);
  function countBytes(n) {
    game.bytes += n;
    setProgress(game.bytes / game.totalBytes);
    game.progress.push([Math.round(performance.now()), game.bytes]);
  }
  function counted(response) {
    if (!response.body || typeof ReadableStream === "undefined") {
      return response.arrayBuffer().then(function (bytes) { countBytes(bytes.byteLength); return new Response(bytes); });
    }
    const reader = response.body.getReader();
    return new Response(new ReadableStream({
      pull: function (control) {
        return reader.read().then(function (part) {
          if (part.done) { control.close(); return; }
          countBytes(part.value.byteLength);
          control.enqueue(part.value);
        });
      },
      cancel: function (why) { return reader.cancel(why); },
    }), { headers: { "Content-Type": response.headers.get("Content-Type") || "application/octet-stream" } });
  }
  function download(name) {
    const url = buildInfo.files[name].name;
    return fetch(url, { credentials: "same-origin" }).then(function (response) {
      if (!response.ok) throw new Error(url + ": " + response.status);
      return counted(response);
    });
  }
  function compileWasm() {
    return download("index.wasm").then(function (response) {
      if (WebAssembly.compileStreaming) {
        const streamed = new Response(response.body, { headers: { "Content-Type": "application/wasm" } });
        game.streamingCompile = true;
        return WebAssembly.compileStreaming(streamed);
      }
      return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
    });
  }

  function loadGame() {
    setProgress(0, "Loading the game…");
    const wasm = compileWasm();
    const data = download("index.data").then(function (r) { return r.arrayBuffer(); });
    const script = download("index.js").then(function (r) { return r.text(); });
    wasm.catch(function () {}); // reported below, with the others
    return Promise.all([script, data]).then(function (parts) {
      if (!game.stopped) startRuntime(parts[0], parts[1], wasm);
    }).catch(function (e) {
      console.error("discrelay: loading failed", e);
      showMessage("The game could not be loaded" + (navigator.onLine === false ? " (no network)." : ".") ,
                  ["Try again", function () { location.reload(); }]);
    });
  }

  function startRuntime(scriptText, dataBytes, wasm) {
    let data = dataBytes;
    window.Module = {
      canvas: canvas,
      maxPixelRatio: maxPixelRatio,
      arguments: ["--data-dir", DATA_DIR].concat(extraArgs),
      print: function (text) { game.lines.push(text); console.log(text); },
      printErr: function (text) { game.lines.push(text); console.warn(text); },
      drSync: function () { if (game.stopped) return; game.writes++; journal(); sync(); },
      locateFile: function (path) { return buildInfo.files[path] ? buildInfo.files[path].name : path; },
      getPreloadedPackage: function () { const d = data; data = null; return d; },
      instantiateWasm: function (imports, receive) {
        wasm.then(function (module) {
          return WebAssembly.instantiate(module, imports).then(function (instance) { receive(instance, module); });
        }).catch(function (e) {
          console.error("discrelay: the game's code did not start", e);
          showMessage("The game could not be started: " + e, ["Try again", function () { location.reload(); }]);
        });
        return {};
      },
      setStatus: function (text) { if (text && !game.firstFrameAt) statusLine.textContent = text; },
      monitorRunDependencies: function (left) {
        if (left === 0) setProgress(1, "Starting…");
      },
      preRun: [function () {
        const FS = Module.FS;
        FS.mkdir(DATA_DIR);
        FS.mount(Module.IDBFS || IDBFS, {}, DATA_DIR);
        Module.addRunDependency("idbfs");
        game.readAt = Date.now();
        FS.syncfs(true, function (err) {
          if (err) console.error("discrelay: reading IndexedDB failed", err);
          for (const path of Object.keys(files)) {
            const dir = path.substring(0, path.lastIndexOf("/"));
            if (dir) { try { FS.mkdirTree(dir); } catch (e) { /* exists */ } }
            FS.writeFile(path, files[path]);
          }
          const restored = restoreJournal();
          game.started = true;
          Module.removeRunDependency("idbfs");
          if (restored) sync();
        });
      }],
      onGameFrame: function () {
        if (game.stopped && Module.pauseMainLoop) Module.pauseMainLoop();
        if (!game.firstFrameAt) {
          game.firstFrameAt = performance.now();
          loading.hidden = true;
          afterFirstFrame();
        }
      },
      onGameEnded: function (code) {
        game.ended = true;
        game.exitCode = code;
        sync();
      },
      onAbort: function (what) { showMessage("Disc Relay stopped: " + what); },
    };
    const script = document.createElement("script");
    script.src = URL.createObjectURL(new Blob([scriptText], { type: "text/javascript" }));
    script.onerror = function () { showMessage("The game could not be loaded."); };
    document.body.appendChild(script);
  }

  // ---- After the first frame: offline copy, persistent storage ------------
  function afterFirstFrame() {
    // Registered only now, so that its copies come from the HTTP cache and
    // do not compete with the game's first load on a slow network.
    if ("serviceWorker" in navigator) {
      navigator.serviceWorker.register("sw.js", { updateViaCache: "none" }).then(function (reg) {
        game.serviceWorker = "registered";
        reg.addEventListener("updatefound", function () {
          const worker = reg.installing;
          game.installing = ["installing"];
          if (worker) worker.addEventListener("statechange", function () { game.installing.push(worker.state); });
        });
        // Look for a new build now and then (the browser also does on starts).
        function look() { if (navigator.onLine !== false) reg.update().catch(function () {}); }
        look();
        setInterval(look, 3600 * 1000);
      }).catch(function (e) { game.serviceWorker = "failed: " + e; console.warn("discrelay: no offline copy", e); });
    }
    // Ask once that the browser keep the store under storage pressure (it
    // may say no; installed apps are usually granted it). Asked again when
    // the game runs as an installed app and it is not granted yet.
    if (navigator.storage && navigator.storage.persist) {
      const standalone = window.matchMedia && window.matchMedia("(display-mode: standalone)").matches;
      let asked = null;
      try { asked = localStorage.getItem("discrelay-persist-asked"); } catch (e) { /* private mode */ }
      navigator.storage.persisted().then(function (already) {
        if (already) { game.persist = "granted"; return; }
        if (asked && !standalone) { game.persist = "asked before"; return; }
        try { localStorage.setItem("discrelay-persist-asked", "1"); } catch (e) { /* private mode */ }
        game.persist = "asking";
        return navigator.storage.persist().then(function (granted) { game.persist = granted ? "granted" : "refused"; });
      }).catch(function () { game.persist = "unavailable"; });
    }
  }

  // ---- One tab at a time ----------------------------------------------------
  // The game runs in the tab that holds the lock. Another tab says so and
  // offers to take over: it asks the holder (over a broadcast channel), which
  // stops its game, stores what is pending, waits for the copy to IndexedDB
  // and only then lets the lock go; the new tab starts once it holds it.
  const channel = typeof BroadcastChannel !== "undefined" ? new BroadcastChannel("discrelay") : null;
  let releaseLock = null, lockTimer = 0;
  /// Asks for the lock; the game starts here once it is held. `missed` runs
  /// when the request gives up (its signal) without the lock.
  function requestLock(options, missed) {
    navigator.locks.request(LOCK, options, function () {
      clearTimeout(lockTimer);
      return new Promise(function (resolve) { releaseLock = resolve; play(); });
    }).then(null, function (e) {
      if (game.holdsLock) stopHere("Disc Relay is now open in another tab."); // taken without a hand-over
      else if (missed && e && e.name === "AbortError") missed();
      else console.error("discrelay: the tab lock failed", e);
    });
  }
  /// A signal that gives up after `ms`.
  function patience(ms) {
    const waiting = new AbortController();
    clearTimeout(lockTimer);
    lockTimer = setTimeout(function () { waiting.abort(); }, ms);
    return waiting.signal;
  }
  function play() {
    hideMessage();
    loading.hidden = false;
    game.holdsLock = true;
    loadGame();
  }
  function stopHere(text) {
    game.stopped = true;
    game.holdsLock = false;
    if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
    const ac = audioContext();
    if (ac && ac.state === "running") ac.suspend();
    showMessage(text, ["Play here", function () {
      try { sessionStorage.setItem("discrelay-take-over", "1"); } catch (e) { /* private mode */ }
      location.reload();
    }]);
  }
  function handOver() {
    if (!releaseLock || game.stopped) return;
    // No frame runs from here on; a payout still being written is stored.
    if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
    if (game.firstFrameAt && Module._dr_web_finish_writes) Module._dr_web_finish_writes();
    sync();
    (function waitForCopy() {
      if (game.started && !game.syncIdle()) { setTimeout(waitForCopy, 20); return; }
      stopHere("Disc Relay is now open in another tab.");
      game.handedOver = true;
      game.releasedAt = Date.now();
      const release = releaseLock;
      releaseLock = null;
      release();
    })();
  }
  if (channel) channel.onmessage = function (event) { if (event.data === "take-over") handOver(); };

  function takeOver() {
    showMessage("Waiting for the other tab to store the game…");
    if (channel) channel.postMessage("take-over");
    // A tab that cannot answer (frozen in the background) loses the lock
    // after a while; one that can hands over long before.
    requestLock({ signal: patience(8000) }, function () { requestLock({ steal: true }); });
  }
  function openElsewhere() {
    game.elsewhere = true;
    showMessage("Disc Relay is open in another tab. Only one can play at a time.", ["Play here", takeOver]);
  }

  function start() {
    if (!navigator.locks) { play(); return; }
    let takeOverAsked = false;
    try {
      takeOverAsked = sessionStorage.getItem("discrelay-take-over") === "1";
      sessionStorage.removeItem("discrelay-take-over");
    } catch (e) { /* private mode */ }
    // A tab closed or reloaded a moment ago may still hold the lock: wait a
    // little before saying that the game is open elsewhere.
    requestLock({ signal: patience(600) }, takeOverAsked ? takeOver : openElsewhere);
  }

  // ---- A new build takes over at the next start --------------------------
  // A build that installed in the background while an older one played has
  // all its files cached; the service worker in control gives a start the
  // newest such build's page, so this page is already the new build. Its own
  // worker takes control once no tab of the old one is left (asking it to
  // take over at once made Chromium hold this start until the old worker was
  // idle, which could take minutes).
  function startLatest() {
    if ("serviceWorker" in navigator && navigator.serviceWorker.controller) {
      navigator.serviceWorker.getRegistration().then(function (reg) {
        if (reg && reg.waiting) game.update = "the worker of build " + game.version + " waits for the old one's tabs to close";
      }).catch(function () {});
    }
    start();
  }

  // ---- Hidden page: game paused, audio off, the store copied --------------
  document.addEventListener("visibilitychange", function () {
    if (game.stopped) return;
    const ac = audioContext();
    if (document.hidden) {
      sync();
      if (window.Module && Module.pauseMainLoop) Module.pauseMainLoop();
      if (ac && ac.state === "running") ac.suspend();
    } else {
      if (window.Module && Module.resumeMainLoop) Module.resumeMainLoop();
      if (ac && ac.state === "suspended") ac.resume();
    }
  });
  window.addEventListener("pagehide", sync);

  // Portrait first: keep the canvas the size of the window, rotation included.
  function fit() { canvas.style.width = window.innerWidth + "px"; canvas.style.height = window.innerHeight + "px"; }
  window.addEventListener("resize", fit);
  window.addEventListener("orientationchange", fit);
  fit();
  if (screen.orientation && screen.orientation.lock) screen.orientation.lock("portrait").catch(function () {});

  setProgress(0, "Loading…");
  startLatest();
})();
