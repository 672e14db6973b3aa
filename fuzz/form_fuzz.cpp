// libFuzzer target: the form reader (read_form_bytes), on qpdf.
//
// The first byte chooses the page rule and whether the form is checked for
// PDF/A-1b, the rest is the form file. A form that is read must give what
// the writer relies on: one placement a form page the rule uses, each naming
// one of the form's objects and drawing /F; a form that is refused must say
// why, after its name. Anything else aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  constexpr const char* RULES[] = {"first", "2", "1,2", "odd-even", "cycle", "3,1"};
  form_rule rule;
  if (!parse_form_rule(RULES[data[0] % 6], rule)) std::abort();
  bool pdfa = (data[0] & 0x80) == 0;
  pdf_form form;
  std::string error;
  std::vector<std::string> warnings;
  if (!read_form_bytes(data + 1, size - 1, "FUZZ.PDF", rule, pdfa, form, error, warnings)) {
    if (error.rfind("FUZZ.PDF: ", 0) != 0 || error.size() <= 10 || !form.objects.empty()) {
      std::fprintf(stderr, "bad refusal: %s\n", error.c_str());
      std::abort();
    }
    return 0;
  }
  std::size_t want = rule.kind == form_rule_kind::every ? 1
                     : rule.kind == form_rule_kind::cycle
                         ? static_cast<std::size_t>(form.form_pages)
                         : 2;
  if (form.pages.size() != want || form.objects.empty()) std::abort();
  for (const form_placement& p : form.pages) {
    if (p.object < FORM_FIRST_OBJECT || p.object >= FORM_FIRST_OBJECT + form.objects.size())
      std::abort();
    if (p.draw.find("/F Do") == std::string::npos) std::abort();
  }
  for (std::int64_t page = 0; page < 7; ++page)
    if (form_page_for(form, page) >= form.pages.size()) std::abort();
  for (const std::string& w : warnings)
    if (w.rfind("warning: ", 0) != 0) std::abort();
  return 0;
}
