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
#include <vector>

#include "check/line_scan.h"
#include "format/line_record.h"
#include "format/tap.h"

namespace {

// The program part of the first BASIC program on a tape, or nullopt.
std::optional<std::string> ProgramOfTape(std::string_view tape) {
  const std::vector<morla::TapBlock> blocks = morla::TapBlocks(tape);
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::optional<morla::TapHeader> header =
        morla::ReadTapHeader(blocks[i]);
    if (!header || header->type != morla::kProgramType) continue;
    if (i + 1 == blocks.size() || !blocks[i + 1].complete())
      return std::nullopt;
    return std::string(blocks[i + 1].data().substr(0, header->program_length));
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
  size_t index = 0;
  morla::ForEachRecord(*program, [&](const morla::LineRecord& record) {
    const unsigned line = record.number;
    std::optional<morla::RomFault> fault = morla::LINESCAN(record.body);
    if (line > morla::kLastEditorLine) {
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
    ++index;
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
