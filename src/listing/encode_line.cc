#include "listing/encode_line.h"

#include "text/utf8.h"
#include "tokeniser/compile.h"
#include "tokeniser/escapes.h"

namespace morla {

std::optional<std::string> LineEncoder::Encode(std::string_view line) {
  tried_ = committed_;
  tried_.failure.reset();
  std::string spectrum;
  if (utf8_) {
    std::optional<LineError> failure;
    std::optional<std::string> bytes = SpectrumFromUtf8(line, failure);
    if (!bytes) return std::nullopt;
    spectrum = std::move(*bytes);
    line = spectrum;
  }
  if (line.find(kEscapeMark) != std::string_view::npos) return std::nullopt;
  std::optional<std::string> record = COMPILE(tried_, line, false);
  if (!record || record->empty()) return std::nullopt;
  return record;
}

}  // namespace morla
