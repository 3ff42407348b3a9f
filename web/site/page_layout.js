// The picture's place on the page, from the page's first paint on, so that nothing moves when the
// program arrives. Written into the page itself (package_data.cmake), where it runs before the
// first paint and again whenever the window, the orientation or full screen changes.
var ravonikLayout = (function() {
  // Room left around the picture in a window on a desktop.
  var MARGIN = 16;
  // Played by hand, the picture takes at least this share of the screen's width upright, and of
  // its height sideways.
  var UPRIGHT_SHARE = 0.9;
  var SIDEWAYS_SHARE = 0.75;
  var handQuery = window.matchMedia ? window.matchMedia('(pointer: coarse)') : null;

  function element(id) {
    return document.getElementById(id);
  }

  // A device whose main pointer is a finger: a phone or a tablet.
  function playedByHand() {
    return !!(handQuery && handQuery.matches);
  }

  function screenFull() {
    var full = document.fullscreenElement;
    return !!full && (full === element('stage') || full === element('player'));
  }

  // The canvas at `width` x `height` device pixels, at (x, y) in its stage.
  function placeCanvas(canvas, x, y, width, height, ratio) {
    canvas.style.left = x / ratio + 'px';
    canvas.style.top = y / ratio + 'px';
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
  }

  // The largest 4:3 picture in whole device pixels that fits `width` x `height` device pixels; a
  // whole number of device pixels per pixel of the game where that one is large enough (at least
  // `least` device pixels wide), so that every pixel of the game is drawn the same size.
  function handPicture(width, height, least) {
    var fit = Math.min(width / 640, height / 480);
    var whole = Math.floor(fit);
    if (whole >= 1 && 640 * whole >= least) return {w: 640 * whole, h: 480 * whole};
    var w = Math.max(4, 4 * Math.floor(640 * fit / 4));
    return {w: w, h: w * 3 / 4};
  }

  // Played by hand: the picture as large as fits beside the page's controls, which lie under it
  // upright and beside it sideways; in full screen it fills the screen's short side.
  function layOutForHand(canvas, ratio) {
    var root = document.documentElement;
    // The layout viewport's width, which is the screen's while nothing is too wide for it (as
    // nothing here is once placed), and the height that shows now, under the browser's own bars,
    // in the same units: before the first placing, the canvas is still wider than a phone, and the
    // browser shows the page zoomed out.
    var viewWidth = root.clientWidth;
    var view = window.visualViewport;
    var viewHeight = view ? view.height * view.scale : window.innerHeight;
    var sideways = viewWidth > viewHeight;
    root.classList.toggle('sideways', sideways);
    var full = screenFull();
    var beside = 0, under = 0;
    var controls = element('game-controls');
    var buttons = element('buttons');
    var words = element('words');
    // The line under the picture (none in full screen, where the picture fills the short side).
    if (words && !full) under += words.offsetHeight;
    if (sideways) {
      // The controls with the margin that keeps them from the picture.
      if (controls) beside += controls.offsetWidth + (parseFloat(getComputedStyle(controls).marginRight) || 0);
      if (buttons && !full) beside += buttons.offsetWidth;
    } else {
      if (controls) under += controls.offsetHeight;
      if (buttons && !full) under += buttons.offsetHeight;
    }
    var width = Math.floor(Math.max(0, viewWidth - beside) * ratio);
    var height = Math.floor(Math.max(0, viewHeight - under) * ratio);
    var least = full ? Infinity : sideways ? Math.ceil(viewHeight * SIDEWAYS_SHARE * ratio) * 4 / 3 :
                                             Math.ceil(viewWidth * UPRIGHT_SHARE * ratio);
    var picture = handPicture(width, height, least);
    placeCanvas(canvas, 0, 0, picture.w, picture.h, ratio);
  }

  // In a window on a desktop, the largest whole number of device pixels per game pixel that fits
  // the window, at least one. In full screen, the place `fullScreenPlace` gives (the game's own
  // geometry, once the program has loaded).
  function layOutForMouse(canvas, ratio, fullScreenPlace) {
    if (screenFull()) {
      if (!fullScreenPlace) return;
      var area = element('stage').getBoundingClientRect();
      var place = fullScreenPlace(Math.round(area.width * ratio), Math.round(area.height * ratio));
      placeCanvas(canvas, place.x, place.y, place.w, place.h, ratio);
      return;
    }
    var width = Math.floor(Math.max(0, window.innerWidth - MARGIN) * ratio);
    var height = Math.floor(Math.max(0, window.innerHeight - MARGIN) * ratio);
    var scale = Math.max(1, Math.min(Math.floor(width / 640), Math.floor(height / 480)));
    placeCanvas(canvas, 0, 0, 640 * scale, 480 * scale, ratio);
  }

  function layOut(fullScreenPlace) {
    var canvas = element('screen');
    if (!canvas) return;
    var hand = playedByHand();
    document.documentElement.classList.toggle('hand', hand);
    var ratio = window.devicePixelRatio || 1;
    if (hand) layOutForHand(canvas, ratio);
    else layOutForMouse(canvas, ratio, fullScreenPlace);
  }

  return {layOut: layOut, playedByHand: playedByHand, screenFull: screenFull, handQuery: handQuery};
})();
ravonikLayout.layOut();
