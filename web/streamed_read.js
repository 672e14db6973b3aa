// rec2job's reads in the page: where the worker says that a read must wait
// for a piece of the file still on its way, the program's stack is put aside
// (Asyncify) and the worker's event loop runs until the piece is there, then
// the read is made as any other. Other reads are made at once.
mergeInto(LibraryManager.library, {
  fd_read__deps: ['$SYSCALLS', '$FS', '$Asyncify'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    function read() {
      try {
        var stream = SYSCALLS.getStreamFromFD(fd);
        var num = SYSCALLS.doReadv(stream, iov, iovcnt);
        HEAP32[pnum >> 2] = num;
        return 0;
      } catch (e) {
        if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
        return e.errno;
      }
    }
    // While the stack is put back after a wait, the read's result is what
    // handleSleep returns.
    var wait = null;
    if (Asyncify.state === Asyncify.State.Normal) {
      wait = Module['readWait'] ? Module['readWait'](fd) : null;
      if (!wait) return read();
    }
    return Asyncify.handleSleep(function(wakeUp) {
      wait.then(function() {
        wakeUp(read());
      });
    });
  },
});
