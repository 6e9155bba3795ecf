// Entry point: the command line and the real console and opener go to the
// driver; the exit status comes back.
#include <iostream>
#include <string_view>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  return morla::ERRORSYS(
      [&] {
        std::vector<std::string_view> args(argv + 1, argv + argc);
        return morla::RealMain(args, std::cout, std::cerr, morla::SHELLEXECUTE);
      },
      std::cerr);
}
