// audio-deps.js - pulls in what SDL's Web Audio backend calls from its
// JavaScript: the context resumes at the first touch, key or click.
mergeInto(LibraryManager.library, {
  zo_web_audio_deps__deps: ['$autoResumeAudioContext', '$dynCall'],
  zo_web_audio_deps: function () {},
});
