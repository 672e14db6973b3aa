// rec2pdf: converts command record streams to PDF, each file as a run of its
// own, in this process: rec2job's conversion and job2pdf's renderer.
//
//   rec2pdf [OPTIONS] FILE|DIR...
//   rec2pdf --watch DIR [OPTIONS]
//   rec2pdf --files-from LIST --shard I/N --manifest DIR/ [OPTIONS]
//   rec2pdf --report DIR/
//
// This file is the command line: its options, messages and exit status.
// Exit status: 0 when every input is done (or was done before), 1 when some
// failed, 2 for a wrong command line, 75 (EX_TEMPFAIL) for a failure worth
// trying again (disk full, out of memory, an I/O error).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "array.h"
#include "batch.h"
#include "message.h"
#include "names.h"
#include "options.h"
#include "platform.h"
#include "render/form.h"
#include "render/pdf_writer.h"
#include "render/text_layer.h"
#include "system.h"
#include "watch.h"

namespace {

constexpr std::string_view PROGRAM = "rec2pdf";
constexpr int EXIT_TEMPFAIL = 75;

// The text repeats limits that the code holds elsewhere, such as the 64 of MAX_FILES_AT_ONCE for
// --jobs, so a change to one needs the same change here.
constexpr std::string_view HELP =
    "Usage: rec2pdf [OPTION]... FILE|DIR...\n"
    "       rec2pdf --watch DIR [OPTION]...\n"
    "       rec2pdf --files-from=LIST --shard=I/N --manifest=DIR/ [OPTION]...\n"
    "       rec2pdf --report=DIR/\n"
    "Convert command record streams to PDF/A-1b, one PDF for each stream.\n"
    "\n"
    "Each FILE, and each file of a DIR, is converted as a run of its own; its PDF\n"
    "is that of 'rec2job FILE | job2pdf --title NAME'.\n"
    "\n"
    "  -d, --out=DIR        write the PDF files in DIR (default: beside each input)\n"
    "  -r, --recursive      take the folders within each DIR too, the tree mirrored\n"
    "                       under --out\n"
    "      --name=PATTERN   the PDF's name (default {stem}.pdf); fields {stem},\n"
    "                       {name}, {dir}, {pages}, {date}, {time}, {n}, {sum}\n"
    "      --replace        replace a PDF of the same name (default: add -1, -2, ...)\n"
    "      --log            keep rec2job's progress log beside each PDF, as NAME.log\n"
    "      --force          convert files that do not look like a stream\n"
    "      --check          convert nothing: say of each FILE that does not look\n"
    "                       like a stream why not (status 1 then, else 0)\n"
    "      --manifest=FILE  append a JSON line for each input to FILE, and pass\n"
    "                       over the inputs it records as done\n"
    "  -j, --jobs=N         convert N files side by side, 1 to 64 (default: the\n"
    "                       processors this process may use)\n"
    "      --progress       show the progress line even when standard error is\n"
    "                       not a terminal\n"
    "  -q, --quiet          say nothing but errors\n"
    "      --compress=MODE, --title=TEXT, --author=TEXT, --subject=TEXT,\n"
    "      --keywords=TEXT, --creator=TEXT\n"
    "                       as job2pdf's\n"
    "      --form=FORM.pdf, --form-pages=RULE, --offset=DX,DY, --no-pdfa\n"
    "                       as job2pdf's: a page of FORM.pdf under each page;\n"
    "                       the form is read once, before any file\n"
    "      --text[=LANGS]   as job2pdf's: an invisible text layer of the words\n"
    "                       recognised on each page (no sidecar is written)\n"
    "\n"
    "An array job's task:\n"
    "      --files-from=LIST  take the inputs named in LIST, one a line ('-' for\n"
    "                       standard input), besides those of the command line\n"
    "  -0, --null           the names in LIST end with a NUL, not a line feed\n"
    "      --shard=I/N      convert part I of N (I from 0 to N-1) of the inputs;\n"
    "                       the parts are fixed by the inputs and their sizes\n"
    "      --shard=auto/N   I from the engine: SLURM_ARRAY_TASK_ID, SGE_TASK_ID\n"
    "                       (less 1), PBS_ARRAY_INDEX, JOB_COMPLETION_INDEX or\n"
    "                       AWS_BATCH_JOB_ARRAY_INDEX\n"
    "      --manifest=DIR/  (a name ending in a slash, or a folder) the manifest\n"
    "                       is DIR/part-I-of-N.jsonl, one for each part\n"
    "      --report=DIR/    read DIR's part manifests and say what is done, what\n"
    "                       failed, and which parts are unfinished\n"
    "\n"
    "The hot folder:\n"
    "      --watch=DIR      convert what is in DIR, then each file as it arrives,\n"
    "                       until stopped (SIGTERM, SIGINT); the PDF files go to\n"
    "                       --out (default DIR/out)\n"
    "      --done=DIR       where the inputs go once done (default DIR/done)\n"
    "      --failed=DIR     where those that failed go, with NAME.err beside\n"
    "                       (default DIR/failed)\n"
    "      --settle=SECONDS take a file once its size and time have not changed\n"
    "                       for SECONDS (default 0; with --poll its interval)\n"
    "      --poll=SECONDS   list the folder every SECONDS instead of the system's\n"
    "                       word of arrivals (for shares mounted from elsewhere)\n"
    "      --print=QUEUE    print each PDF on the CUPS queue QUEUE (lp -d QUEUE)\n"
    "      --exec=PROGRAM   run PROGRAM with each PDF's path as its argument\n"
    "\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every input is done, 1 when some failed (with --report:\n"
    "or some part is unfinished), 2 for a wrong command line, 75 for a failure\n"
    "worth trying again (disk full, out of memory, an I/O error).\n";

// The most parts of an array.
constexpr std::int64_t MAX_PARTS = 1000000;

// Inside this namespace the name hides the global function, hence the leading :: in the call.
void say(const std::string& line) {
  ::say(PROGRAM, {line});
}

// Ends the process with status 2. As it never returns, callers go on after a failed check without
// a branch of their own.
[[noreturn]] void usage_error(const std::string& what) {
  say(what);
  say("Try 'rec2pdf --help' for more information.");
  std::exit(2);
}

// `option` serves the message alone: -j passes "--jobs" as well, so both spellings are reported
// alike. Signs and spaces are refused, while leading zeros are taken, so "008" gives 8.
int parse_jobs(std::string_view option, std::string_view v) {
  int n = 0;
  bool ok = !v.empty() && v.size() <= 3;
  for (char c : v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  if (!ok || n < 1 || n > MAX_FILES_AT_ONCE)
    usage_error(std::string(option) + ": '" + std::string(v) +
                "' is not a number of files from 1 to " + std::to_string(MAX_FILES_AT_ONCE));
  return n;
}

// Seconds: digits with an optional fraction, at most a day.
double parse_seconds(std::string_view option, std::string_view v) {
  double s = 0;
  // Zero until the point is met, then the weight of the last digit read. For "2.75", s becomes 2,
  // the point sets the scale to 1, 7 adds 0.7 at scale 0.1 and 5 adds 0.05 at scale 0.01. A second
  // point finds the scale no longer zero and is refused.
  double scale = 0;
  bool ok = !v.empty() && v.size() <= 12;
  for (char c : v) {
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        s = s * 10 + (c - '0');
      } else {
        scale /= 10;
        s += (c - '0') * scale;
      }
    } else {
      ok = false;
    }
  }
  if (!ok || s > 86400)
    usage_error(std::string(option) + ": '" + std::string(v) +
                "' is not a number of seconds from 0 to 86400");
  return s;
}

// --shard=I/N or auto/N.
void parse_shard(std::string_view v, options& o) {
  // Gives -1 for anything but plain digits, which no valid part or count can be. Seven digits are
  // just enough for MAX_PARTS and cannot overflow.
  auto number = [](std::string_view s) {
    std::int64_t n = 0;
    if (s.empty() || s.size() > 7) return std::int64_t{-1};
    for (char c : s) {
      if (c < '0' || c > '9') return std::int64_t{-1};
      n = n * 10 + (c - '0');
    }
    return n;
  };
  std::size_t slash = v.find('/');
  // A missing slash becomes -1 too, so it fails the same range check as a bad N. In "3/8" the
  // slash is at 1, which leaves "8" for the count and "3" for the index.
  std::int64_t parts = slash == std::string_view::npos ? -1 : number(v.substr(slash + 1));
  if (parts < 1 || parts > MAX_PARTS)
    usage_error("--shard: '" + std::string(v) + "' is not I/N or auto/N, N from 1 to " +
                std::to_string(MAX_PARTS));
  std::string_view index = v.substr(0, slash);
  std::int64_t part = 0;
  std::string from;
  if (index == "auto") {
    part = engine_task_index(from);
    if (part == -1)
      usage_error(
          "--shard: auto: no array task index (SLURM_ARRAY_TASK_ID, SGE_TASK_ID, "
          "PBS_ARRAY_INDEX, JOB_COMPLETION_INDEX, AWS_BATCH_JOB_ARRAY_INDEX) is set");
    if (part == -2) usage_error("--shard: auto: " + from + " is not a task index");
  } else {
    part = number(index);
    from = "I";
  }
  // Also catches the -1 of an index that is not a number. Parts count from 0, so "8/8" is refused
  // and "7/8" is the last one.
  if (part < 0 || part >= parts)
    usage_error("--shard: '" + std::string(v) + "': " + (index == "auto" ? from + " " : "") +
                "the part must be from 0 to " + std::to_string(parts - 1));
  o.part = part;
  // At least 1 from here on; the rest of the program takes o.parts > 0 to mean that --shard was
  // given.
  o.parts = parts;
}

// SOURCE_DATE_EPOCH, as job2pdf takes it; -1 when it is not set.
long long source_date() {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  if (v == nullptr) return -1;
  std::string_view s = v;
  long long n = 0;
  // A bad value ends the run with status 2, like a wrong option, instead of being treated as
  // unset.
  if (!source_date_seconds(s, n)) {
    say("SOURCE_DATE_EPOCH '" + std::string(s) +
        "' is not a number of seconds from 0 to 253402300799");
    std::exit(2);
  }
  return n;
}

// Works in two steps: the loop takes the arguments one by one and checks each value by itself,
// then the tests after it check which options go together. Those must wait until the end, because
// options may come in any order. For most options that take a value, a later one replaces an
// earlier one.
options parse(int argc, char** argv) {
  options o;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // A lone "-" and an empty argument count as inputs. After "--" everything does, which is how a
    // file whose name starts with a dash can be given.
    if (only_files || a == "-" || a.empty() || a[0] != '-') {
      o.inputs.emplace_back(a);
      continue;
    }
    if (a == "--") {
      only_files = true;
      continue;
    }
    if (a == "--help") {
      write_all(1, HELP.data(), HELP.size());
      std::exit(0);
    }
    if (a == "--version") {
      std::string v = std::string(PROGRAM) + " " + REC2PDF_VERSION + "\n";
      write_all(1, v.data(), v.size());
      std::exit(0);
    }
    // Finds the value in the same argument or in the next. "--out=pdf" is longer than "--out", so
    // the name and the "=" are skipped; "-dpdf" skips only the two characters of "-d". When the
    // argument is just the name, the next one is used and `i` moves on, so that the loop does not
    // read it again as an input.
    auto value = [&](std::string_view name) -> std::string {
      if (a.size() > name.size()) return argv[i] + name.size() + (name[1] == '-' ? 1 : 0);
      if (i + 1 == argc) usage_error("option '" + std::string(name) + "' needs a value");
      return argv[++i];
    };
    // A long name must match whole or be followed by "=", so "--form-pages=cycle" is not mistaken
    // for "--form". A short name matches as a prefix, which allows "-j8".
    auto is = [&](std::string_view name) {
      if (a == name) return true;
      if (name[1] == '-')
        return a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=';
      return a.substr(0, name.size()) == name;
    };
    // Options without a value must match exactly: "-rq" and "--log=x" both end as unrecognized.
    auto flag = [&](std::string_view name) { return a == name; };
    if (is("-d")) {
      o.out = value("-d");
    } else if (is("--out")) {
      o.out = value("--out");
    } else if (flag("-r") || flag("--recursive")) {
      o.recursive = true;
    } else if (is("--name")) {
      o.pattern = value("--name");
      std::string why = check_pattern(o.pattern);
      if (!why.empty()) usage_error("--name: '" + o.pattern + "': " + why);
    } else if (flag("--replace")) {
      o.replace = true;
    } else if (flag("--log")) {
      o.log = true;
    } else if (flag("--force")) {
      o.force = true;
    } else if (flag("--check")) {
      o.check = true;
    } else if (flag("--progress")) {
      o.progress = true;
    } else if (flag("-q") || flag("--quiet")) {
      o.quiet = true;
    } else if (is("--manifest")) {
      o.manifest = value("--manifest");
    } else if (is("--files-from")) {
      o.files_from = value("--files-from");
    } else if (flag("-0") || flag("--null")) {
      o.nul = true;
    } else if (is("--shard")) {
      parse_shard(value("--shard"), o);
    } else if (is("--report")) {
      o.report = value("--report");
    } else if (is("--jobs")) {
      o.jobs = parse_jobs("--jobs", value("--jobs"));
    } else if (is("-j")) {
      o.jobs = parse_jobs("--jobs", value("-j"));
    } else if (is("--compress")) {
      // An empty answer means the mode was accepted and stored in o.compress; otherwise it is the
      // text of the error.
      if (std::string why = compress_mode_of(value("--compress"), o.compress); !why.empty())
        usage_error("--compress: " + why);
    } else if (a == "--text") {
      // The languages are optional, so they are taken only after "=": in "--text eng", the word
      // eng is an input file.
      o.text = TEXT_DEFAULT_LANGUAGES;
    } else if (a.substr(0, 7) == "--text=") {
      // Kept as a pointer into argv, which lasts as long as the process. A null o.text means that
      // no text layer was asked for.
      o.text = argv[i] + 7;
      if (!text_languages_ok(o.text))
        usage_error("--text: '" + std::string(o.text) +
                    "' is not language names such as eng or deu+eng");
    } else if (is("--form-pages")) {
      std::string v = value("--form-pages");
      if (!parse_form_rule(v, o.form_pages))
        usage_error("--form-pages: '" + v +
                    "' is not first, a page number N, A,B, odd-even or cycle");
      // Remembered apart from the rule itself, so that the check after the loop can tell an option
      // that was given from a default.
      o.form_pages_given = true;
    } else if (is("--form")) {
      o.form_file = value("--form");
      if (o.form_file.empty()) usage_error("--form: the file name is empty");
    } else if (is("--offset")) {
      std::string v = value("--offset");
      if (!parse_form_offset(v, o.offset_x, o.offset_y))
        usage_error("--offset: '" + v +
                    "' is not DX,DY in millimetres, each from -100 to 100, such as 1.5,-2");
      o.offset_given = true;
    } else if (flag("--no-pdfa")) {
      o.pdfa = false;
    } else if (is("--watch")) {
      o.watch = value("--watch");
    } else if (is("--done")) {
      o.done = value("--done");
    } else if (is("--failed")) {
      o.failed = value("--failed");
    } else if (is("--settle")) {
      o.settle = parse_seconds("--settle", value("--settle"));
    } else if (is("--poll")) {
      o.poll = parse_seconds("--poll", value("--poll"));
      // Zero is refused here, which lets the later checks read o.poll > 0 as "--poll was given".
      if (o.poll <= 0) usage_error("--poll: the interval must be more than 0 seconds");
    } else if (is("--print")) {
      o.print_queue = value("--print");
    } else if (is("--exec")) {
      o.exec_program = value("--exec");
    } else if (auto m = std::find_if(std::begin(METADATA_OPTIONS), std::end(METADATA_OPTIONS), is);
               m != std::end(METADATA_OPTIONS)) {
      std::string v = value(*m);
      if (!metadata_text_ok(v))
        usage_error(std::string(*m) + ": the text is not UTF-8, or holds control characters");
      // Appended with the option's name, so the entries keep the order of the command line and a
      // repeated option leaves both.
      o.metadata.emplace_back(*m, v);
    } else {
      usage_error("unrecognized option '" + std::string(a) + "'");
    }
  }
  if (!o.report.empty()) {
    // "--report DIR" makes argc 3 and "--report=DIR" makes it 2; any other count means something
    // else was given too. With "-q --report=DIR", argc is 3 but argv[1] is not "--report", so it
    // is refused.
    if (argc != (std::strcmp(argv[1], "--report") == 0 ? 3 : 2)) usage_error("--report goes alone");
    if (o.report.back() != '/') o.report += '/';
    return o;
  }
  if (o.watch.empty()) {
    if (o.inputs.empty() && o.files_from.empty()) usage_error("no FILE or DIR to convert");
    // Zero is a valid --settle, so any value from 0 up counts as given, unlike --poll, where only
    // more than 0 does.
    if (!o.done.empty() || !o.failed.empty() || o.settle >= 0 || o.poll > 0)
      usage_error("--done, --failed, --settle and --poll go with --watch");
  } else if (!o.inputs.empty()) {
    usage_error("--watch takes no FILE or DIR: '" + o.inputs[0] + "'");
  }
  if (o.recursive && !o.watch.empty()) usage_error("-r does not go with --watch");
  if (!o.watch.empty() && (!o.files_from.empty() || o.parts > 0))
    usage_error("--files-from and --shard do not go with --watch");
  if (o.nul && o.files_from.empty()) usage_error("-0 goes with --files-from");
  // The slash is enough for a folder that does not exist yet, which main then makes. Without it
  // the name must already be a folder, and the slash is added because part_manifest_name needs
  // one.
  if (!o.manifest.empty() && (o.manifest.back() == '/' || info_of(o.manifest).folder)) {
    if (!o.watch.empty()) usage_error("--manifest: a folder does not go with --watch");
    if (o.manifest.back() != '/') o.manifest += '/';
    o.manifest_folder = true;
  }
  if (o.text != nullptr && !text_layer_built())
    usage_error(
        "--text: this build of rec2pdf has no text layer (it was built without"
        " libtesseract)");
  if (o.form_file.empty() && o.form_pages_given) usage_error("--form-pages goes with --form");
  if (o.form_file.empty() && o.offset_given) usage_error("--offset goes with --form");
  o.created = source_date();
  o.sync = !o.manifest.empty() || !o.watch.empty();
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before parse, which may already write the help or an error to these streams.
  prepare_standard_streams();
  options o = parse(argc, argv);
  if (!o.report.empty()) return report_parts(o.report);
  if (o.check) return check_streams(o.inputs);
  // The text layer's engines, kept from file to file.
  text_engines engines;
  if (o.text != nullptr) {
    // The limit is set before the engines are first used, in the check for missing languages just
    // below. A missing language ends the run here, before any input is touched.
    limit_engine_threads(argv);
    std::string missing = text_languages_missing(o.text, engines);
    if (!missing.empty()) {
      say(missing);
      return 1;
    }
    // Points to a local of main, which outlives both the batch and the watcher.
    o.engines = &engines;
  }
  // The form is read before any file is converted: a bad one converts none.
  if (!o.form_file.empty()) {
    std::string error;
    std::vector<std::string> warnings;
    bool read =
        read_form(o.form_file.c_str(), o.form_file, o.form_pages, o.pdfa, o.form, error, warnings);
    // Shown even when the form could not be read, ahead of the error itself.
    for (const std::string& w : warnings)
      say(o.form_file + ": " + w);
    if (!read) {
      say(error);
      return 1;
    }
    // Acts on the form that was just read, so it cannot come earlier.
    if (o.offset_given) form_offset(o.form, o.offset_x, o.offset_y);
  }
  // The text layer and the form above are set up for the watcher too; everything below serves a
  // single run over a fixed list.
  if (!o.watch.empty()) return watch_folder(o);

  // Reports a system error and returns the exit status for it: 75 when another try may succeed, so
  // that whatever started the task can tell this from a lasting failure, else 1.
  auto trouble = [](const std::string& what, int e) {
    say(what + std::strerror(e));
    return transient_error(e) ? EXIT_TEMPFAIL : 1;
  };
  if (!o.files_from.empty()) {
    std::string text;
    int e = o.files_from == "-" ? read_all(0, text) : read_text_file(o.files_from, text);
    if (e != 0) return trouble(o.files_from + ": cannot read: ", e);
    // Added after the inputs of the command line and never read as options, so an entry that
    // starts with a dash is still a file name.
    for (std::string& entry : list_entries(text, o.nul))
      o.inputs.push_back(std::move(entry));
  }
  std::vector<input_file> files = find_inputs(o);
  // The whole list has to be found first, even by a task that converts little of it, because the
  // parts are worked out from all files and their sizes.
  if (o.parts > 0) files = part_of(files, o.part, o.parts);
  // A part's manifest holds a line at its start and one at its end, so
  // that --report tells a part that ended from one killed or stopped.
  bool part_lines = !o.manifest.empty() && (o.parts > 0 || o.manifest_folder);
  // Without --shard, o.parts is 0; a manifest in a folder is then named and marked as belonging to
  // 1 part.
  std::int64_t parts = std::max<std::int64_t>(o.parts, 1);
  if (o.manifest_folder) {
    // Must come before the name is built, as o.manifest changes there from the folder to the file
    // within it.
    if (int e = make_folders(o.manifest); e != 0)
      return trouble(o.manifest + ": cannot make the folder: ", e);
    o.manifest = part_manifest_name(o.manifest, o.part, parts);
  }
  manifest_file manifest;
  if (!o.manifest.empty()) {
    int e = open_manifest(o.manifest, manifest);
    if (e == 0 && part_lines) {
      // The empty counts make this the starting line. files.size() is taken after the split, so it
      // is the number of inputs in this part and not in the whole list.
      std::string line = part_line(o.part, parts, files.size(), "");
      e = write_all(manifest.fd, line.data(), line.size());
    }
    if (e != 0) return trouble(o.manifest + ": cannot open: ", e);
  }
  remove_leftovers_of(files);
  // No hook is needed, and stop requests are not looked for here, so only a transient failure can
  // end this batch early.
  batch_counts c = run_batch(o, files, o.manifest.empty() ? nullptr : &manifest, {}, false);
  // Returns before the closing line is written, so the part still counts as unfinished. A repeat
  // with the same manifest passes over the inputs already recorded as done whose files are
  // unchanged.
  if (c.transient > 0) return EXIT_TEMPFAIL;
  if (part_lines && !c.stopped) {
    // Written even when some inputs failed, since those outcomes are final. With 10 inputs, 7
    // done, 2 skipped and 1 failed, the counts read "done":7,"skipped":2,"failed":1 and the exit
    // status is 1.
    std::string line = part_line(o.part, parts, files.size(),
                                 "\"done\":" + std::to_string(c.done) +
                                     ",\"skipped\":" + std::to_string(c.skipped) +
                                     ",\"failed\":" + std::to_string(c.failed));
    // Without this line the report would take the part for unfinished, so failing to write it is
    // an error even if every PDF was made.
    if (int e = write_all(manifest.fd, line.data(), line.size()); e != 0)
      return trouble(o.manifest + ": cannot write: ", e);
  }
  return c.failed > 0 ? 1 : 0;
}
