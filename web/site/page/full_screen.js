// The picture's place once the program runs, full screen (its button, F11 and Alt+Enter), and
// whether the page is played by hand, which the backend asks the page's layout through here.

// The picture's place (page_layout.js, which placed it before the program arrived); in full
// screen on a desktop, where the game's own window geometry places it and maps the pointer.
function fullScreenPlace(width, height) {
  var place = _ravonik_place_picture(width, height) >> 2;
  return {x: HEAP32[place], y: HEAP32[place + 1], w: HEAP32[place + 2], h: HEAP32[place + 3]};
}

function fitScreen() {
  ravonikLayout.layOut(runtimeInitialized ? fullScreenPlace : null);
}

// Full screen puts the stage, the canvas and the black around it, on the whole screen; the game
// runs on and reads the pointer there as in the window. Played by hand, the game's controls go
// with it, and a phone turns sideways where the browser lets a page lock it.
function toggleFullScreen() {
  var hand = ravonikLayout.playedByHand();
  var target = element(hand ? 'player' : 'stage');
  if (!target || !document.fullscreenEnabled) return;
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(function() {});
  } else {
    target.requestFullscreen({navigationUI: 'hide'}).then(function() {
      if (hand && screen.orientation && screen.orientation.lock) {
        return screen.orientation.lock('landscape').catch(function() {});
      }
    }).catch(function(error) {
      console.warn('Ravonik: no full screen: ' + error.message);
    });
  }
}

// F11 and Alt+Enter, as in the game's window; the browser's own full screen for F11 would
// leave the page as it is. The game itself reads no keys.
function isFullScreenKey(event) {
  if (event.ctrlKey || event.metaKey || event.shiftKey) return false;
  return event.key === 'F11' ? !event.altKey : event.key === 'Enter' && event.altKey;
}

function onFullScreenKey(event) {
  if (!isFullScreenKey(event)) return;
  event.preventDefault();
  if (!event.repeat) toggleFullScreen();
}

function setUpFullScreen() {
  var button = element('fullscreen');
  if (button) {
    button.hidden = !document.fullscreenEnabled;
    button.addEventListener('click', function() {
      // Without the focus, Space and Enter do not press the button again.
      button.blur();
      toggleFullScreen();
    });
  }
  document.addEventListener('keydown', onFullScreenKey);
  document.addEventListener('fullscreenchange', function() {
    if (!document.fullscreenElement && screen.orientation && screen.orientation.unlock) {
      try {
        screen.orientation.unlock();
      } catch (error) {
        // Nothing was locked.
      }
    }
    fitScreen();
  });
}

// A device laid out for the hand (page_layout.js).
page.playedByHand = ravonikLayout.playedByHand;
