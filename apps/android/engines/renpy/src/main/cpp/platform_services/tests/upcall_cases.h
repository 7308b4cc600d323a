// Every up-call made with valid arguments, its result as text ("" for none) and the default it
// answers when Java cannot be reached or throws.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct UpcallCase {
  const char *slot;
  const char *javaMethod;
  std::string fallback;
  std::function<std::string()> call;
};

const std::vector<UpcallCase> &everyUpcall();

inline std::ostream &operator<<(std::ostream &out, const UpcallCase &upcall) {
  return out << upcall.slot;
}

// For INSTANTIATE_TEST_SUITE_P: each case named after its slot.
struct UpcallCaseName {
  template <typename Info>
  std::string operator()(const Info &info) const {
    return info.param.slot;
  }
};
