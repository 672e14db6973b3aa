// Linked before the command-line programs for node: the process's
// environment becomes the program's (emscripten otherwise gives it a few
// made-up variables), so that SOURCE_DATE_EPOCH reaches job2pdf.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  if (typeof ENV !== 'undefined') Object.assign(ENV, process.env);
});
// The standard streams are terminals to emscripten whatever they are; a
// stream that node finds is no terminal is made none, so that the programs
// can tell a file or a pipe from a terminal (isatty, and job2pdf's refusal to
// write a PDF to one).
Module['onRuntimeInitialized'] = function () {
  var tty = require('tty');
  for (var fd = 0; fd < 3; ++fd) {
    var stream = FS.getStream(fd);
    if (stream && !tty.isatty(fd)) stream.tty = false;
  }
};
