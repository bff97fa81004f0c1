// The page around the game's WebAssembly build: WebGL2 check, loading
// progress, the data directory on IndexedDB, pause when hidden, and the hooks
// the browser test reads (window.drGame).
"use strict";
(function () {
  const DATA_DIR = "/persist";
  const canvas = document.getElementById("canvas");
  const loading = document.getElementById("loading");
  const progress = document.getElementById("progress");
  const statusLine = document.getElementById("status");
  const message = document.getElementById("message");

  function showMessage(text) {
    loading.hidden = true;
    message.textContent = text;
    message.hidden = false;
  }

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

  const game = { loadStart: performance.now(), firstFrameAt: 0, ended: false, exitCode: null, syncs: 0, lines: [] };
  window.drGame = game;

  // Copies of the data directory to IndexedDB: one at a time, a request
  // during a copy runs one more copy right after it. A copy takes a few
  // IndexedDB round trips, and a tab closed meanwhile would lose it, so every
  // committed store write is also put at once in a small journal in
  // localStorage (which the browser keeps even when the page goes away at
  // once); the journal is dropped when IndexedDB has caught up with it, and
  // replayed at start when it is newer than what IndexedDB holds.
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
    if (!window.Module || !Module.FS) return;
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
    progress.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + "%";
    if (text) statusLine.textContent = text;
  }

  window.Module = {
    canvas: canvas,
    arguments: ["--data-dir", DATA_DIR].concat(extraArgs),
    print: function (text) { game.lines.push(text); console.log(text); },
    printErr: function (text) { game.lines.push(text); console.warn(text); },
    drSync: function () { game.writes++; journal(); sync(); },
    setStatus: function (text) {
      // "Downloading data... (done/total)" while the assets arrive.
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) setProgress(0.1 + 0.85 * (Number(m[1]) / Number(m[2])), "Loading assets…");
      else if (text) statusLine.textContent = text;
    },
    monitorRunDependencies: function (left) {
      if (left === 0) setProgress(1, "Starting…");
    },
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(DATA_DIR);
      FS.mount(Module.IDBFS || IDBFS, {}, DATA_DIR);
      Module.addRunDependency("idbfs");
      FS.syncfs(true, function (err) {
        if (err) console.error("discrelay: reading IndexedDB failed", err);
        for (const path of Object.keys(files)) {
          const dir = path.substring(0, path.lastIndexOf("/"));
          if (dir) { try { FS.mkdirTree(dir); } catch (e) { /* exists */ } }
          FS.writeFile(path, files[path]);
        }
        const restored = restoreJournal();
        Module.removeRunDependency("idbfs");
        if (restored) sync();
      });
    }],
    onGameFrame: function () {
      if (!game.firstFrameAt) {
        game.firstFrameAt = performance.now();
        loading.hidden = true;
      }
    },
    onGameEnded: function (code) {
      game.ended = true;
      game.exitCode = code;
      sync();
    },
    onAbort: function (what) { showMessage("Disc Relay stopped: " + what); },
  };

  // Pause while hidden; save when the page goes away or out of sight.
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) {
      sync();
      if (Module.pauseMainLoop) Module.pauseMainLoop();
    } else if (Module.resumeMainLoop) {
      Module.resumeMainLoop();
    }
  });
  window.addEventListener("pagehide", sync);

  // Portrait first: keep the canvas the size of the window, rotation included.
  function fit() { canvas.style.width = window.innerWidth + "px"; canvas.style.height = window.innerHeight + "px"; }
  window.addEventListener("resize", fit);
  window.addEventListener("orientationchange", fit);
  fit();
  if (screen.orientation && screen.orientation.lock) screen.orientation.lock("portrait").catch(function () {});

  setProgress(0.05, "Loading the game…");
  const script = document.createElement("script");
  script.src = "index.js";
  script.onerror = function () { showMessage("The game could not be loaded."); };
  document.body.appendChild(script);
})();
