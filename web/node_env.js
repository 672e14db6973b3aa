// Linked before the command-line programs for node: the process's
// environment becomes the program's (emscripten otherwise gives it a few
// made-up variables), so that SOURCE_DATE_EPOCH reaches job2pdf.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  if (typeof ENV !== 'undefined') Object.assign(ENV, process.env);
});
