// recdump: lists command record streams record by record, as rec2job reads
// them, and says what rec2job does in silence.
//
//   recdump [--json | --summary | --all] [--start OFFSET] [--stop OFFSET]
//           [--pages LIST] [--code CODE,...] [--notes] [--at PAGE:X,Y]
//           [--] FILE...
//
// The files are read as one rec2job run reads them: in order, with the record
// buffer and the saved pen carried from file to file. Exit status: 0, or 1
// when an argument was passed over or the output could not be written, 2 for a
// wrong command line.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "choice.h"
#include "input_stream.h"
#include "message.h"
#include "platform.h"
#include "report.h"
#include "scanner.h"
#include "text_stream.h"

namespace {

constexpr std::string_view VERSION_TEXT = "recdump " RECDUMP_VERSION "\n";

#define RECDUMP_SYNOPSIS                                                           \
  "Usage: recdump [--json | --summary | --all] [--start OFFSET] [--stop OFFSET]\n" \
  "               [--pages LIST] [--code CODE,...] [--notes] [--at PAGE:X,Y]\n"    \
  "               [--] FILE...\n"

constexpr std::string_view USAGE = RECDUMP_SYNOPSIS "Try 'recdump --help' for more information.\n";

constexpr std::string_view HELP_HEAD = RECDUMP_SYNOPSIS
    "List command record streams record by record, as one rec2job run reads\n"
    "them, and say what rec2job does with every odd thing.\n"
    "\n"
    "The files are read in order, with what rec2job carries from file to file\n"
    "(its record buffer and saved pen). - is a file name; ";
// Standard input by the name the system gives it, or where it has none (on
// Windows), what works there.
constexpr std::string_view HELP_NO_STDIN =
    "standard input\nhas no name here, and rec2job cannot read it: save it to a file first.\n";

constexpr std::string_view HELP_TAIL =
    "\n"
    "      --summary        counts for each file and the whole run, no records\n"
    "      --json           JSON Lines: an object for each record, each file\n"
    "                       and each argument passed over\n"
    "      --all            list every record and every note: no run of records\n"
    "                       alike said as one, no run of unknown codes as one\n"
    "      --bytes          each record's bytes in hexadecimal under its line: the\n"
    "                       record's three, the field's, the band's first eight\n"
    "      --color[=WHEN]   notes and page breaks in colour: auto (the default:\n"
    "                       when the output is a terminal and NO_COLOR is not\n"
    "                       set), always or never\n"
    "      --start=OFFSET   list only the records that start at OFFSET or after\n"
    "      --stop=OFFSET    ... and before OFFSET (decimal, or hexadecimal after\n"
    "                       0x); the files are still read from their start\n"
    "      --pages=LIST     ... and on these pages of each file, such as 2-5,8,10-\n"
    "      --code=CODE,...  ... and with these codes, as the listing shows them\n"
    "                       (LF, \\x00A), or unknown for every code passed over\n"
    "      --notes          ... and with a note, or named by the note of one\n"
    "      --at=PAGE:X,Y    ... and the bands that cover dot X,Y of page PAGE of\n"
    "                       the run (from 1, as job2pdf counts them; X and Y\n"
    "                       from the sheet's top left corner, 240 a inch, as\n"
    "                       job2pdf's PNG numbers its pixels)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0; 1 when an argument was passed over (it does not open, or\n"
    "is a directory), a file could not be read to its end, or the output\n"
    "failed; 2 for a wrong command line.\n";

void say(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  ::say("recdump", {a, b, c});
}

[[noreturn]] void usage_error(std::string_view a, std::string_view b = {},
                              std::string_view c = {}) {
  if (!a.empty()) say(a, b, c);
  write_all(2, USAGE.data(), USAGE.size());
  std::exit(2);
}

std::string help_text() {
  std::string help(HELP_HEAD);
  if (STANDARD_INPUT_NAME != nullptr)
    help += "standard input is\n" + std::string(STANDARD_INPUT_NAME) + ".\n";
  else
    help += HELP_NO_STDIN;
  return help += HELP_TAIL;
}

// Writes a fixed text to standard output and exits: status 0, or 1 with a
// message when it cannot be written.
[[noreturn]] void show_and_exit(std::string_view text) {
  int error = write_all(1, text.data(), text.size());
  if (error != 0) {
    say("cannot write the output: ", std::strerror(error));
    std::exit(1);
  }
  std::exit(0);
}

struct options {
  report_mode mode = report_mode::listing;
  record_choice choice;
  bool chosen = false;  // some option chose records
  bool all = false;     // --all
  bool bytes = false;   // --bytes
  enum { color_auto, color_always, color_never } color = color_auto;
  std::vector<int> files;  // the arguments that name files, in order
};

// The command line, read once: options may come anywhere before "--", and
// every other argument ("-" among them) names a file.
options parse(int argc, char** argv) {
  options o;
  bool json = false;
  bool summary = false;
  bool after_dashes = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // An option's value: after "=" (--start=10) or the next argument.
    auto value = [&](std::string_view name) -> std::string_view {
      if (a.size() > name.size()) return a.substr(name.size() + 1);
      if (i + 1 == argc) usage_error("option '", name, "' needs a value");
      return argv[++i];
    };
    auto is = [&](std::string_view name) {
      return a == name ||
             (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=');
    };
    if (after_dashes || a.size() < 2 || a[0] != '-') {
      o.files.push_back(i);
    } else if (a == "--") {
      after_dashes = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--summary") {
      summary = true;
    } else if (is("--start")) {
      std::string_view v = value("--start");
      if (!parse_offset(v, o.choice.start)) usage_error("--start: '", v, "' is not an offset");
    } else if (is("--stop")) {
      std::string_view v = value("--stop");
      if (!parse_offset(v, o.choice.stop)) usage_error("--stop: '", v, "' is not an offset");
    } else if (is("--pages")) {
      std::string_view v = value("--pages");
      if (!parse_page_list(v, o.choice.pages))
        usage_error("--pages: '", v, "' is not a list of pages such as 2-5,8,10-");
    } else if (is("--code")) {
      std::string_view v = value("--code");
      if (!parse_codes(v, o.choice))
        usage_error("--code: '", v, "' is not a list of codes such as LF,SS,unknown");
    } else if (is("--at")) {
      std::string_view v = value("--at");
      if (!parse_dot(v, o.choice.dot))
        usage_error("--at: '", v, "' is not a page and a dot such as 2:640,1200");
      o.choice.at = true;
    } else if (a == "--color") {
      o.color = options::color_always;
    } else if (is("--color")) {
      std::string_view v = value("--color");
      if (v == "auto")
        o.color = options::color_auto;
      else if (v == "always")
        o.color = options::color_always;
      else if (v == "never")
        o.color = options::color_never;
      else
        usage_error("--color: '", v, "' is not auto, always or never");
    } else if (a == "--bytes") {
      o.bytes = true;
    } else if (a == "--all") {
      o.all = true;
    } else if (a == "--notes") {
      o.choice.notes = true;
    } else if (a == "--help") {
      show_and_exit(help_text());
    } else if (a == "--version") {
      show_and_exit(VERSION_TEXT);
    } else {
      usage_error("unrecognized option '", a, "'");
    }
  }
  if (json && summary) usage_error("--json and --summary exclude each other");
  if (o.files.empty()) usage_error({});
  o.chosen = !chooses_all(o.choice);
  o.mode = json ? report_mode::json : summary ? report_mode::summary : report_mode::listing;
  return o;
}

// The width of the listing's and the summary's lines: the terminal's when
// standard output is one (from the system, else from COLUMNS), else 80.
std::size_t output_width() {
  constexpr std::size_t USUAL = 80;
  constexpr std::size_t LEAST = 20;
  if (!is_terminal(1)) return USUAL;
  long columns = terminal_columns(1);
  if (columns <= 0) {
    const char* env = std::getenv("COLUMNS");
    columns = env != nullptr ? std::strtol(env, nullptr, 10) : 0;
  }
  if (columns <= 0) return USUAL;
  return std::max(LEAST, static_cast<std::size_t>(columns));
}

// Colour for --color=WHEN: by default when standard output is a terminal
// and NO_COLOR is not set (or is empty).
bool use_color(int when) {
  if (when != options::color_auto) return when == options::color_always;
  const char* no_color = std::getenv("NO_COLOR");
  return is_terminal(1) && (no_color == nullptr || *no_color == '\0');
}

// Before a read that may wait, what has been listed goes out.
void flush_output(void* out) {
  flush(*static_cast<text_stream*>(out));
}

}  // namespace

int main(int argc, char** argv) {
  prepare_standard_streams();
  options opt = parse(argc, argv);

  static unsigned char input_buffer[INPUT_BUFFER_SIZE];
  static char output_buffer[OUTPUT_BUFFER_SIZE];
  text_stream out = fd_stream(1, output_buffer, sizeof output_buffer);
  static scanner s;
  static report r;
  r.out = &out;
  r.mode = opt.mode;
  r.names = argv;
  r.width = output_width();
  if (opt.chosen) r.choice = &opt.choice;
  r.all = opt.all;
  r.bytes = opt.bytes;
  r.color = use_color(opt.color);
  report_begin_run(r);

  for (int i : opt.files) {
    if (out.error != 0) break;
    int fd = open_input(argv[i]);
    if (fd < 0) {
      report_skipped(r, i, std::strerror(errno));
      continue;
    }
    long long size = file_size(fd);
    input_stream in = fd_input(fd, input_buffer);
    if (size < 0) {  // a pipe, a terminal, a device: reading it may wait
      in.before_read = flush_output;
      in.read_context = &out;
    }
    dump_file(r, s, in, i, size);
  }
  report_end_run(r);
  flush(out);
  if (out.error != 0) {
    say("cannot write the output: ", std::strerror(out.error));
    return 1;
  }
  return r.skipped > 0 || r.read_errors > 0 ? 1 : 0;
}
