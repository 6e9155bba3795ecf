// check_dump: prints the ROM line check's verdict on every line of a tape
// image (its first BASIC program) or, with --raw, of a file of bare program
// bytes, one JSON object per line, in the convention of the rom-syntax
// oracle: the marker counted in the body with the hidden numbers removed.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "check/line_scan.h"

namespace {

constexpr unsigned kLastLine = 9999;

std::uint8_t Byte(std::string_view s, size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// The program part of the first BASIC program on a tape, or nullopt.
std::optional<std::string> ProgramOfTape(std::string_view tape) {
  constexpr size_t kHeaderBlock = 2 + 1 + 17 + 1;  // length, flag, header, sum
  for (size_t at = 0; at + 2 <= tape.size();) {
    size_t length = Byte(tape, at) + Byte(tape, at + 1) * 256u;
    std::string_view block = tape.substr(at + 2, length);
    at += 2 + length;
    if (length + 2 != kHeaderBlock || block[0] != 0 || block[1] != 0) continue;
    size_t program_length = Byte(block, 16) + Byte(block, 17) * 256u;
    if (at + 2 > tape.size()) return std::nullopt;
    size_t data_length = Byte(tape, at) + Byte(tape, at + 1) * 256u;
    if (data_length < 2 || at + 2 + data_length > tape.size())
      return std::nullopt;
    std::string_view data = tape.substr(at + 3, data_length - 2);
    return std::string(data.substr(0, program_length));
  }
  return std::nullopt;
}

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

int Run(int argc, char** argv) {
  bool raw = argc == 3 && std::string_view(argv[1]) == "--raw";
  if (argc != 2 && !raw) {
    std::cerr << "usage: check_dump [--raw] FILE\n";
    return 2;
  }
  std::ifstream in(argv[argc - 1], std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  if (!in.good() && !in.eof()) return 2;
  std::optional<std::string> program =
      raw ? std::optional<std::string>(bytes) : ProgramOfTape(bytes);
  if (!program) {
    std::cerr << "no BASIC program in " << argv[argc - 1] << "\n";
    return 2;
  }
  for (size_t at = 0, index = 0; at + 4 <= program->size(); ++index) {
    unsigned line = Byte(*program, at) * 256u + Byte(*program, at + 1);
    size_t length = Byte(*program, at + 2) + Byte(*program, at + 3) * 256u;
    std::string_view body = std::string_view(*program).substr(at + 4, length);
    at += 4 + length;
    std::optional<morla::RomFault> fault = morla::LINESCAN(body);
    if (line > kLastLine) {
      // The 48K editor's E-LINE-NO refuses the number before the body.
      fault = morla::RomFault{'C', 0, 0, "line number above 9999"};
    }
    std::cout << "{\"index\": " << index << ", \"line\": " << line
              << ", \"accepted\": " << (fault ? "false" : "true");
    if (fault) {
      std::cout << ", \"report\": \"" << fault->report
                << "\", \"marker\": " << fault->rom_offset
                << ", \"body_offset\": " << fault->body_offset
                << ", \"text\": " << JsonString(fault->text);
    } else {
      std::cout << ", \"report\": null, \"marker\": null";
    }
    std::cout << "}\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
