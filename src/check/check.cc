#include "check/check.h"

namespace morla {

std::vector<Finding> CheckProgram(std::string_view program,
                                  std::span<const LineOrigin> origins) {
  static_cast<void>(program);
  static_cast<void>(origins);
  return {};
}

}  // namespace morla
