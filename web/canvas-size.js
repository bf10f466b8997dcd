// canvas-size.js - the canvas's size reaches the canvas once.
// Every change of a WebGL canvas's width or height reallocates its drawing
// buffer and waits for the GPU process. SDL's browser backend opens the
// window by setting 1x1 (to see whether CSS sizes the canvas) and then the
// size the CSS gives: four such waits. Here the size asked for is kept and
// applied when it is next read or when the call into the game returns, and
// a width or height the canvas already has is left alone. The page's CSS
// always sizes the canvas, so SDL's look at it reads the same either way.
mergeInto(LibraryManager.library, {
  $zoCanvasSize: {
    canvas: null,
    width: 0,
    height: 0,
    apply: function () {
      var c = zoCanvasSize.canvas;
      if (!c) return;
      zoCanvasSize.canvas = null;
      if (c.width !== zoCanvasSize.width) c.width = zoCanvasSize.width;
      if (c.height !== zoCanvasSize.height) c.height = zoCanvasSize.height;
    },
  },
  emscripten_set_canvas_element_size__deps: ['$findCanvasEventTarget', '$zoCanvasSize'],
  emscripten_set_canvas_element_size: function (target, width, height) {
    var canvas = findCanvasEventTarget(target);
    if (!canvas) return -4;  // EMSCRIPTEN_RESULT_UNKNOWN_TARGET
    if (zoCanvasSize.canvas !== canvas) {
      zoCanvasSize.apply();
      queueMicrotask(zoCanvasSize.apply);
    }
    zoCanvasSize.canvas = canvas;
    zoCanvasSize.width = width;
    zoCanvasSize.height = height;
    return 0;
  },
  emscripten_get_canvas_element_size__deps: ['$findCanvasEventTarget', '$zoCanvasSize'],
  emscripten_get_canvas_element_size: function (target, width, height) {
    zoCanvasSize.apply();
    var canvas = findCanvasEventTarget(target);
    if (!canvas) return -4;
    HEAP32[width >> 2] = canvas.width;
    HEAP32[height >> 2] = canvas.height;
    return 0;
  },
});
