// gl-state.js - the scissor box and the blend state, kept on the page's side.
// Dear ImGui's GL backend reads them at every frame to put them back after
// its drawing, and WebGL answers those reads only after a round trip to the
// GPU process, which waits for all the drawing asked for so far: each frame
// (the first most of all) stood still for it. The page sets them through the
// functions below and answers the reads itself; other reads go to WebGL.
mergeInto(LibraryManager.library, {
  // The state of the current context: its initial values as WebGL defines
  // them (the scissor box is the drawing buffer the context was made with:
  // index.html notes it for the context it makes), asked of WebGL once for
  // any other context.
  $zoGlState__deps: ['$GL'],
  $zoGlState: function () {
    var s = GLctx.zoGlState;
    if (s) return s;
    if (GLctx === Module['preinitializedWebGLContext'] && Module['preinitializedScissorBox']) {
      s = { scissor: Module['preinitializedScissorBox'].slice(),
            blend: [1 /* ONE */, 0 /* ZERO */, 1, 0, 0x8006 /* FUNC_ADD */, 0x8006] };
    } else {
      s = { scissor: Array.from(GLctx.getParameter(0x0C10)),
            blend: [0x80C9, 0x80C8, 0x80CB, 0x80CA, 0x8009, 0x883D].map(function (n) { return GLctx.getParameter(n); }) };
    }
    GLctx.zoGlState = s;
    return s;
  },
  glScissor__sig: 'viiii',
  glScissor__deps: ['$zoGlState'],
  glScissor: function (x, y, w, h) {
    zoGlState().scissor = [x, y, w, h];
    GLctx.scissor(x, y, w, h);
  },
  glBlendFunc__sig: 'vii',
  glBlendFunc__deps: ['$zoGlState'],
  glBlendFunc: function (src, dst) {
    var b = zoGlState().blend;
    b[0] = b[2] = src;
    b[1] = b[3] = dst;
    GLctx.blendFunc(src, dst);
  },
  glBlendFuncSeparate__sig: 'viiii',
  glBlendFuncSeparate__deps: ['$zoGlState'],
  glBlendFuncSeparate: function (srcRgb, dstRgb, srcAlpha, dstAlpha) {
    var b = zoGlState().blend;
    b[0] = srcRgb; b[1] = dstRgb; b[2] = srcAlpha; b[3] = dstAlpha;
    GLctx.blendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
  },
  glBlendEquation__sig: 'vi',
  glBlendEquation__deps: ['$zoGlState'],
  glBlendEquation: function (mode) {
    var b = zoGlState().blend;
    b[4] = b[5] = mode;
    GLctx.blendEquation(mode);
  },
  glBlendEquationSeparate__sig: 'vii',
  glBlendEquationSeparate__deps: ['$zoGlState'],
  glBlendEquationSeparate: function (rgb, alpha) {
    var b = zoGlState().blend;
    b[4] = rgb; b[5] = alpha;
    GLctx.blendEquationSeparate(rgb, alpha);
  },
  glGetIntegerv__sig: 'vii',
  glGetIntegerv__deps: ['$zoGlState', '$emscriptenWebGLGet'],
  glGetIntegerv: function (name, p) {
    // SCISSOR_BOX; BLEND_SRC_RGB, BLEND_DST_RGB, BLEND_SRC_ALPHA, BLEND_DST_ALPHA, BLEND_EQUATION_RGB, BLEND_EQUATION_ALPHA.
    var blend = [0x80C9, 0x80C8, 0x80CB, 0x80CA, 0x8009, 0x883D].indexOf(name);
    if (p && name === 0x0C10) {
      var box = zoGlState().scissor;
      for (var i = 0; i < 4; ++i) HEAP32[(p >> 2) + i] = box[i];
    } else if (p && blend >= 0) {
      HEAP32[p >> 2] = zoGlState().blend[blend];
    } else {
      emscriptenWebGLGet(name, p, 0 /* EM_FUNC_SIG_PARAM_I */);
    }
  },
});
