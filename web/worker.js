// The page's worker: runs rec2job, recdump and job2pdf, compiled to
// WebAssembly, on the files the page hands it, so that the page itself never
// waits on a conversion.
//
// Each run of a program takes a fresh instance of its module: a run starts
// from the program's initial state, as a process does. The chosen files are
// mounted read-only (WORKERFS reads them a piece at a time, never whole); the
// programs' standard output and error go to devices that keep what is written
// as a list of chunks, which become Blobs; a PNG series goes to the in-memory
// file system.
//
// The worker is made from the three programs' JavaScript followed by this
// file. Messages in: {type: 'init', wasm, env}, then {type: 'convert', files,
// dpi}, {type: 'render', files, dpi} or {type: 'dump', files, mode}. Messages
// out: 'ready', 'progress' {done, total, what}, and one 'result' per request.
'use strict';

const factories = {rec2job: rec2job_module, recdump: recdump_module, job2pdf: job2pdf_module};
const binaries = {};
let environment = {};

// Pages beyond this many are in the PDF but not shown one by one.
const SHOWN_PAGES_MAX = 1000;
const PROGRESS_INTERVAL_MS = 100;
const READ_AHEAD = 8 << 20;

// A device that keeps what is written: copied chunks, gathered into a Blob
// every PART_BYTES, so that the browser may keep a long output out of memory.
const PART_BYTES = 16 << 20;
function sink() {
  return {parts: [], chunks: [], bytes: 0};
}
function sinkDevice(FS, minor, s) {
  const dev = FS.makedev(64, minor);
  FS.registerDevice(dev, {
    open() {},
    close() {},
    read() {
      return 0;
    },
    write(stream, buffer, offset, length) {
      s.chunks.push(buffer.slice(offset, offset + length));
      s.bytes += length;
      if (s.bytes >= PART_BYTES) {
        s.parts.push(new Blob(s.chunks));
        s.chunks = [];
        s.bytes = 0;
      }
      return length;
    },
  });
  return dev;
}
function sinkBlob(s) {
  return new Blob([...s.parts, ...s.chunks]);
}

// Runs `program` with `args` in a new instance. `inputs` are [name, Blob]
// pairs mounted under /in, the current folder; `progress(bytes)` is told of
// every read from them. Returns {status, out, err} with out and err as Blobs,
// and the instance's FS for what the run left in /out.
async function run(program, args, inputs, progress) {
  const out = sink();
  const err = sink();
  const module = await factories[program]({
    wasmBinary: binaries[program],
    noInitialRun: true,
    print() {},
    printErr() {},
    preRun: [
      (m) => {
        if (m.ENV) Object.assign(m.ENV, environment);
      },
    ],
  });
  const FS = module.FS;
  FS.mkdir('/in');
  FS.mount(module.WORKERFS, {blobs: inputs.map(([name, data]) => ({name, data}))}, '/in');
  // Reads come from a window of READ_AHEAD bytes read at once: each read of
  // a File costs a round trip to the browser, whatever its size.
  module.WORKERFS.stream_ops.read = (stream, buffer, offset, length, position) => {
    const blob = stream.node.contents;
    let w = stream.window;
    if (!w || position < w.start || position >= w.start + w.bytes.length) {
      if (position >= blob.size) return 0;
      const piece = blob.slice(position, Math.min(blob.size, position + READ_AHEAD));
      w = stream.window = {start: position, bytes: new Uint8Array(new FileReaderSync().readAsArrayBuffer(piece))};
    }
    const from = position - w.start;
    const n = Math.min(length, w.bytes.length - from);
    buffer.set(w.bytes.subarray(from, from + n), offset);
    progress(n);
    return n;
  };
  FS.mkdir('/out');
  FS.mkdev('/dev/job-out', sinkDevice(FS, 0, out));
  FS.mkdev('/dev/job-err', sinkDevice(FS, 1, err));
  // Standard output and error, replaced in place: descriptors 1 and 2.
  FS.close(FS.getStream(1));
  FS.open('/dev/job-out', 1, 0, 1, 1);
  FS.close(FS.getStream(2));
  FS.open('/dev/job-err', 1, 0, 2, 2);
  FS.chdir('/in');
  const status = module.callMain(args);
  return {status, out: sinkBlob(out), err: sinkBlob(err), FS};
}

// The arguments for `files`: their names, each one made unique by a folder
// of its own when an earlier file has the same name.
function argumentNames(files) {
  const seen = new Set();
  return files.map((f, i) => {
    const name = seen.has(f.name) ? `${i + 1}/${f.name}` : f.name;
    seen.add(f.name);
    return name;
  });
}

// A file's name without its last extension: the name of what is made from it.
function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function progressReporter(what, total) {
  let done = 0;
  let last = 0;
  return (n) => {
    done += n;
    const now = performance.now();
    if (now - last >= PROGRESS_INTERVAL_MS) {
      last = now;
      postMessage({type: 'progress', what, done, total});
    }
  };
}

function totalSize(blobs) {
  return blobs.reduce((sum, b) => sum + b.size, 0);
}

// How many times `text` (ASCII) occurs in `blobs`, read a part at a time.
async function occurrences(blobs, text) {
  const want = Array.from(text, (c) => c.charCodeAt(0));
  let count = 0;
  for (const blob of blobs) {
    let matched = 0;
    for (let at = 0; at < blob.size; at += PART_BYTES) {
      const bytes = new Uint8Array(await blob.slice(at, at + PART_BYTES).arrayBuffer());
      for (const b of bytes) {
        matched = b === want[matched] ? matched + 1 : b === want[0] ? 1 : 0;
        if (matched === want.length) {
          ++count;
          matched = 0;
        }
      }
    }
  }
  return count;
}

// job2pdf over `jobs` ([name, Blob] pairs): the PDF and, for at most
// SHOWN_PAGES_MAX pages, each page as a PNG at `dpi`.
async function render(jobs, dpi, pages) {
  const args = ['-o', '-'];
  const showPages = pages <= SHOWN_PAGES_MAX;
  if (showPages) args.push('--png', '/out/page-%d.png', '--dpi', String(dpi));
  args.push('--', ...jobs.map(([name]) => name));
  const total = totalSize(jobs.map(([, b]) => b));
  const r = await run('job2pdf', args, jobs, progressReporter('render', total));
  let messages = await r.err.text();
  // What failed is told as job2pdf tells it for a PDF alone, without the
  // lines about the PNG series: the run is made again without it.
  if (r.status !== 0 && showPages) {
    const again = await run('job2pdf', ['-o', '-', '--', ...jobs.map(([name]) => name)], jobs, () => {});
    messages = await again.err.text();
  }
  const images = [];
  if (showPages && r.status === 0) {
    // The program has ended; what it wrote is the worker's to read.
    r.FS.ignorePermissions = true;
    for (let i = 1; ; ++i) {
      const path = `/out/page-${i}.png`;
      if (!r.FS.analyzePath(path).exists) break;
      images.push(new Blob([r.FS.readFile(path)], {type: 'image/png'}));
      r.FS.unlink(path);
    }
  }
  return {
    status: r.status,
    pdf: r.status === 0 ? new Blob([r.out], {type: 'application/pdf'}) : null,
    messages,
    images,
    shownAll: showPages,
  };
}

async function convert(files, dpi) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
  const start = performance.now();
  const r = await run('rec2job', names, inputs, progressReporter('convert', totalSize(files)));
  const result = {type: 'result', request: 'convert', status: r.status, job: r.out, log: r.err};
  result.convertMs = performance.now() - start;
  // The log holds the program's messages too; only a run that wrote a job
  // goes on to job2pdf.
  if (r.out.size > 0) {
    const pages = await occurrences([r.err], '[');
    result.pages = pages;
    const renderStart = performance.now();
    result.render = await render([[`${baseName(files[0].name)}.job`, r.out]], dpi, pages);
    result.renderMs = performance.now() - renderStart;
  }
  return result;
}

async function renderJobs(files, dpi) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
  const pages = await occurrences(files, 'sttpage');
  const start = performance.now();
  const r = await render(inputs, dpi, pages);
  return {type: 'result', request: 'render', render: r, renderMs: performance.now() - start};
}

async function dump(files, mode) {
  const names = argumentNames(files);
  const inputs = names.map((name, i) => [name, files[i]]);
  const args = mode === 'summary' ? ['--summary', '--', ...names] : ['--', ...names];
  const r = await run('recdump', args, inputs, progressReporter('dump', totalSize(files)));
  return {type: 'result', request: 'dump', mode, status: r.status, out: r.out, err: r.err};
}

onmessage = async (event) => {
  const m = event.data;
  try {
    if (m.type === 'init') {
      environment = m.env || {};
      Object.assign(binaries, m.wasm);
      postMessage({type: 'ready'});
    } else if (m.type === 'convert') {
      postMessage(await convert(m.files, m.dpi));
    } else if (m.type === 'render') {
      postMessage(await renderJobs(m.files, m.dpi));
    } else if (m.type === 'dump') {
      postMessage(await dump(m.files, m.mode));
    }
  } catch (e) {
    const errno = e && e.errno !== undefined ? ` (errno ${e.errno})` : '';
    postMessage({type: 'failure', message: String(e && e.message ? e.message : e) + errno});
  }
};
