// The service worker (BUILD, above, is written by the build: its name and the
// files it caches). It keeps one copy of the page and its versioned files per
// build in Cache Storage, so the game starts without a network after the
// first visit. A new build installs in the background (its files are fetched
// while the old one plays) and waits; the page hands over to it at its next
// start. It only ever touches its own caches, never the player's store
// (IndexedDB and localStorage).
"use strict";
const PREFIX = "discrelay-";
const CACHE = PREFIX + BUILD.version;
const scope = new URL(self.registration.scope);

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const file of BUILD.files) {
      // Versioned files may come from the HTTP cache (their names change
      // with their bytes); the page itself is asked for afresh, and must be
      // this build's page, or the install fails and is tried again later.
      const request = new Request(new URL(file, scope), { cache: file === "./" ? "no-cache" : "default" });
      const response = await fetch(request);
      if (!response.ok) throw new Error(`${file}: ${response.status}`);
      if (file === "./" && !(await response.clone().text()).includes(BUILD.version))
        throw new Error("the page is not this build's");
      await cache.put(new URL(file, scope), response);
    }
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "activate-now") self.skipWaiting();
  if (event.data && event.data.type === "version" && event.ports[0]) event.ports[0].postMessage(BUILD.version);
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const page = request.mode === "navigate" &&
               (url.pathname === scope.pathname || url.pathname === scope.pathname + "index.html");
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = page ? await cache.match(new URL("./", scope))
                     : await cache.match(request, { ignoreSearch: true, ignoreVary: true });
    return hit || fetch(request);
  })());
});
