// Entry point: the command line, the real console and the opener (MORLA_OPEN
// or the desktop's) go to the driver; the exit status comes back.
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  return morla::ERRORSYS(
      [&] {
        std::vector<std::string_view> args(argv + 1, argv + argc);
        return morla::RealMain(args, std::cout, std::cerr,
                               morla::ChooseOpener(std::getenv("MORLA_OPEN")));
      },
      std::cerr);
}
