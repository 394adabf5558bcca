#include "unit.h"

#include <cstdio>

namespace unit {

namespace {
int failures_in_case = 0;
}

std::vector<Case>& registry() {
  static std::vector<Case> cases;
  return cases;
}

void fail(const char* file, int line, const std::string& what) {
  ++failures_in_case;
  std::printf("    %s:%d: %s\n", file, line, what.c_str());
}

}  // namespace unit

int main() {
  int passed = 0, failed = 0;
  for (const unit::Case& c : unit::registry()) {
    unit::failures_in_case = 0;
    try {
      c.body();
    } catch (const std::exception& e) {
      unit::fail(__FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
    } catch (...) {
      unit::fail(__FILE__, __LINE__, "unexpected exception");
    }
    if (unit::failures_in_case == 0) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAILED %s\n", c.name);
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
