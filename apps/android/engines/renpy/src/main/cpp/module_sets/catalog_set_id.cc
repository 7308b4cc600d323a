/*
 * Takes a set identifier apart by its fixed prefix and ABI-dependent suffix, and turns the release
 * between them into a library file name. A release that passed the character check brings no slash
 * into that name.
 */
#include "module_sets/catalog_set_id.h"

#include <algorithm>

namespace ov_bridge {
namespace {

constexpr char kPrefix[] = "renpy-";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

bool releaseCharactersValid(const std::string &release) {
  if (release.empty() || release.front() == '.' || release.back() == '.') return false;
  char previous = '\0';
  for (char c : release) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && c != '.') return false;
    if (c == '.' && previous == '.') return false;
    previous = c;
  }
  return true;
}

bool endsWith(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<std::string> catalogReleaseOf(const std::string &setId, const std::string &abi) {
  const std::string suffix = "-" + abi + "-android";
  // The identifier must be longer than both ends together, so they cannot overlap and the release
  // has at least one character. For cp312, "renpy-8.3-cp312-android" has 23 characters against 20
  // and leaves "8.3".
  if (setId.size() <= kPrefixLength + suffix.size()) return std::nullopt;
  if (setId.compare(0, kPrefixLength, kPrefix) != 0 || !endsWith(setId, suffix)) return std::nullopt;
  std::string release = setId.substr(kPrefixLength, setId.size() - kPrefixLength - suffix.size());
  if (!releaseCharactersValid(release)) return std::nullopt;
  return release;
}

std::string catalogProviderFileName(const std::string &abi, const std::string &release) {
  std::string underscored = release;
  std::replace(underscored.begin(), underscored.end(), '.', '_');
  return "libvn_modules_" + abi + "_" + underscored + ".so";
}

}  // namespace ov_bridge
