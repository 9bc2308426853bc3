#include "platform/gbm/options/options.h"

#include <strings.h>

#include "platform/gbm/gbm.h"

namespace gbm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls `visit` with each word of the text, in order.
template <typename Visit>
void eachWord(std::string_view rest, Visit visit) {
  while (!rest.empty()) {
    std::size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    if (end > start) visit(rest.substr(start, end - start));
    rest.remove_prefix(end);
  }
}

// Calls `visit` with the value of each `name=value` word of the text, in order.
template <typename Visit>
void eachValue(std::string_view text, std::string_view name, Visit visit) {
  eachWord(text, [&](std::string_view word) {
    const std::size_t eq = word.find('=');
    if (eq != std::string_view::npos && sameName(word.substr(0, eq), name)) {
      visit(word.substr(eq + 1));
    }
  });
}

// A decimal number of at most 9 digits (so that it fits an int) from `lo` to `hi`.
bool parseBounded(std::string_view text, int lo, int hi, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + (c - '0');
  }
  if (parsed < lo || parsed > hi) return false;
  value = parsed;
  return true;
}

}  // namespace

OptionText::OptionText(const char* text)
    : text_(text == nullptr ? std::string_view{} : std::string_view{text}) {}

bool OptionText::flag(std::string_view name) const {
  bool found = false;
  eachWord(text_, [&](std::string_view word) { found = found || sameName(word, name); });
  return found;
}

int OptionText::integer(std::string_view name, int lo, int hi, int& value) const {
  int rc = GBM_ERR_OK;
  int last = value;
  eachValue(text_, name, [&](std::string_view given) {
    if (!parseBounded(given, lo, hi, last)) rc = GBM_ERR_BAD_OPTION;
  });
  if (rc == GBM_ERR_OK) value = last;
  return rc;
}

bool OptionText::text(std::string_view name, std::string_view& value) const {
  bool found = false;
  eachValue(text_, name, [&](std::string_view given) {
    value = given;
    found = true;
  });
  return found;
}

MetadataWords metadataWords(const OptionText& text) {
  MetadataWords words;
  words.strip = text.flag("strip");
  words.noGps = text.flag("nogps");
  const bool keepMeta = text.flag("keepmeta");
  words.keepExif = !words.strip && (keepMeta || words.noGps || text.flag("keepexif"));
  words.keepXmp = !words.strip && (keepMeta || text.flag("keepxmp"));
  words.srgb = text.flag("srgb");
  return words;
}

}  // namespace gbm
