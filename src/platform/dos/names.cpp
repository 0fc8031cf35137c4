#include "platform/dos/names.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view trimBlanksRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Fills one part (name or extension) of a form; false on a byte DOS refuses.
bool fillPart(std::string_view text, bool wildcards, char* out, size_t width) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (wildcards && c == '*') {
      for (; n < width; ++n) out[n] = '?';
      return true;  // the rest of the part is ignored
    }
    if (!(wildcards && c == '?') && !isDosNameChar(static_cast<unsigned char>(c))) return false;
    if (n < width) out[n++] = upper(c);
  }
  return true;
}

// One host-name part as alias material: letters in upper case, bytes that
// DOS refuses as '_', blanks and points dropped, a UTF-8 sequence as one '_'.
std::string aliasPart(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      if (c >= 0xC0)  // a lead byte: skip its continuation bytes
        while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
      out += '_';
    } else {
      out += isDosNameChar(c) ? upper(static_cast<char>(c)) : '_';
    }
  }
  return out;
}

}  // namespace

bool isDosNameChar(unsigned char c) {
  if (c >= 0x80) return true;
  if (c <= 0x20 || c == 0x7F) return false;
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos;
}

bool isDeviceName(std::string_view base) {
  static const std::array<std::string_view, 12> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                            "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
  std::string u(trimBlanksRight(base));
  for (char& c : u) c = upper(c);
  return std::find(kDevices.begin(), kDevices.end(), u) != kDevices.end();
}

Component parseComponent(std::string_view text, bool wildcards) {
  if (text == ".") return {ComponentKind::Dot, {}};
  if (text == "..") return {ComponentKind::DotDot, {}};
  const size_t dot = text.find('.');
  std::string_view base = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return {};
  base = trimBlanksRight(base);
  ext = trimBlanksRight(ext);
  if (base.empty()) return {};
  NameForm form(kNameFormSize, ' ');
  if (!fillPart(base, wildcards, form.data(), 8) || !fillPart(ext, wildcards, form.data() + 8, 3)) return {};
  return {ComponentKind::Name, form};
}

std::string displayName(const NameForm& form) {
  std::string base = form.substr(0, 8), ext = form.substr(8, 3);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

NameForm nameForm(std::string_view dosName) {
  if (dosName == "." || dosName == "..") {
    NameForm f(kNameFormSize, ' ');
    std::copy(dosName.begin(), dosName.end(), f.begin());
    return f;
  }
  return parseComponent(dosName, false).form;
}

bool formMatches(const NameForm& pattern, const NameForm& name) {
  for (size_t i = 0; i < kNameFormSize; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

std::optional<std::string> fittingShortName(std::string_view host) {
  const size_t dot = host.find('.');
  const std::string_view base = host.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  if (dot != std::string_view::npos && ext.empty()) return std::nullopt;  // "NAME."
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  for (const char c : host)
    if (c != '.' && (static_cast<unsigned char>(c) >= 0x80 || !isDosNameChar(static_cast<unsigned char>(c))))
      return std::nullopt;
  if (isDeviceName(base)) return std::nullopt;
  std::string out(host);
  for (char& c : out) c = upper(c);
  return out;
}

std::string ShortNameTable::aliasFor(std::string_view h) {
  while (!h.empty() && h.front() == '.') h.remove_prefix(1);
  const size_t dot = h.rfind('.');
  std::string base = aliasPart(dot == std::string_view::npos ? h : h.substr(0, dot));
  std::string ext = dot == std::string_view::npos ? std::string{} : aliasPart(h.substr(dot + 1));
  if (base.empty()) base = "_";
  if (ext.size() > 3) ext.resize(3);
  size_t& k = nextTail_.try_emplace(base.substr(0, 6) + "." + ext, 1).first->second;
  for (;; ++k) {
    const std::string tail = "~" + std::to_string(k);
    std::string candidate =
        base.substr(0, std::min(base.size(), 8 - tail.size())) + tail + (ext.empty() ? "" : "." + ext);
    if (given_.insert(candidate).second) {
      ++k;
      return candidate;
    }
  }
}

std::vector<std::string> ShortNameTable::assign(const std::vector<std::string>& hostNames) {
  const size_t n = hostNames.size();
  std::vector<std::string> names(n);
  std::vector<size_t> fresh;  // names not met before, in byte order
  for (size_t i = 0; i < n; ++i) {
    if (const auto it = byHost_.find(hostNames[i]); it != byHost_.end()) {
      names[i] = it->second;
    } else {
      fresh.push_back(i);
    }
  }
  if (fresh.empty()) return names;
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

  std::vector<std::optional<std::string>> fits(n);
  for (const size_t i : fresh) {
    fits[i] = fittingShortName(hostNames[i]);
    if (fits[i] && *fits[i] == hostNames[i] && given_.insert(*fits[i]).second) names[i] = *fits[i];
  }
  for (const size_t i : fresh)
    if (names[i].empty() && fits[i] && given_.insert(*fits[i]).second) names[i] = *fits[i];
  for (const size_t i : fresh)
    if (names[i].empty()) names[i] = aliasFor(hostNames[i]);
  for (const size_t i : fresh) byHost_.emplace(hostNames[i], names[i]);
  return names;
}

std::vector<std::string> assignShortNames(const std::vector<std::string>& hostNames) {
  return ShortNameTable{}.assign(hostNames);
}

}  // namespace platform
