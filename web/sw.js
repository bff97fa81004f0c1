// The service worker (BUILD, above, is written by the build: its name and the
// files it caches). It keeps one copy of the page and its versioned files per
// build in Cache Storage, so the game starts without a network after the
// first visit. A new build installs in the background (its files are fetched
// while the old one plays) and waits until no tab of the old one is left;
// meanwhile a start already gets the new build's page (newestPage). It only
// ever touches its own caches, never the player's store
// (IndexedDB and localStorage).
"use strict";
const PREFIX = "discrelay-";
const CACHE = PREFIX + BUILD.version;
const scope = new URL(self.registration.scope);

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // The page goes in last: a cache that has it has everything.
    for (const file of [...BUILD.files.filter((f) => f !== "./"), "./"]) {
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
    // Builds older than the one in control are of no more use.
    const keep = [CACHE, self.registration.active && (await activeCache())];
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && !keep.includes(name)) await caches.delete(name);
  })());
});

/// The cache of the build now in control: the newest other one with its page.
async function activeCache() {
  const names = (await caches.keys()).filter((name) => name.startsWith(PREFIX) && name !== CACHE);
  for (let i = names.length - 1; i >= 0; i--)
    if (await (await caches.open(names[i])).match(new URL("./", scope))) return names[i];
  return null;
}

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});


/// The page of the newest build whose files are all cached: a build that has
/// installed while an older one still controls the page starts at once.
async function newestPage() {
  const names = (await caches.keys()).filter((name) => name.startsWith(PREFIX));
  for (let i = names.length - 1; i >= 0; i--) {
    const page = await (await caches.open(names[i])).match(new URL("./", scope));
    if (page) return page;
  }
  return null;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const page = request.mode === "navigate" &&
               (url.pathname === scope.pathname || url.pathname === scope.pathname + "index.html");
  event.respondWith((async () => {
    const hit = page ? await newestPage() : await caches.match(request, { ignoreSearch: true, ignoreVary: true });
    return hit || fetch(request);
  })());
});
