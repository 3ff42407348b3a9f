// The page's service worker: it keeps every file of the site (the page, the program, the data
// files, the manifest and the icons) in a cache named for this build and answers from it, so that
// after one visit the game starts and plays with no network. A new build's worker fills its own
// cache, takes over at once and deletes what earlier builds left.
// service_worker.cmake writes it into the site with the build's name and the list of its files.
'use strict';

var BUILD = '@RAVONIK_BUILD_ID@';
// The site's files, relative to the worker; './' is the page.
var FILES = [@RAVONIK_SITE_FILES@];
// The cache is named for the site's address too, so that two copies on one host keep apart.
var PREFIX = 'ravonik ' + self.registration.scope + ' ';
var CACHE = PREFIX + BUILD;

function keepFiles() {
  // Straight from the server: a cache on the way might still hold an older build's files.
  var requests = FILES.map(function(name) {
    return new Request(name, {cache: 'reload'});
  });
  return caches.open(CACHE).then(function(cache) {
    return cache.addAll(requests);
  });
}

function deleteOlderBuilds() {
  return caches.keys().then(function(names) {
    var older = names.filter(function(name) {
      return name.indexOf(PREFIX) === 0 && name !== CACHE;
    });
    return Promise.all(older.map(function(name) {
      return caches.delete(name);
    }));
  });
}

// The name a request has among FILES, or null for anything else (left to the network).
function siteFile(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  var scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || url.pathname.indexOf(scope.pathname) !== 0) return null;
  var name = url.pathname.slice(scope.pathname.length);
  if (name === '' || name === 'index.html') return './';
  return FILES.indexOf(name) >= 0 ? name : null;
}

function answer(request, name) {
  return caches.open(CACHE).then(function(cache) {
    return cache.match(name);
  }).then(function(kept) {
    return kept || fetch(request);
  });
}

// A new build does not wait for the pages of the old one to close: the page loads itself again
// when its worker changes (see index.html), so that it runs one build's files only.
self.addEventListener('install', function(event) {
  event.waitUntil(keepFiles().then(function() {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(deleteOlderBuilds().then(function() {
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function(event) {
  var name = siteFile(event.request);
  if (name) event.respondWith(answer(event.request, name));
});
