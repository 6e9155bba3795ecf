// Covers the keyword table's shape and the PI exception.
#include "tokeniser/keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace morla {
namespace {

// The first 91 entries must stay in byte order, so that entry i stands for 0xA5 + i and entry 90
// for 0xFF. The two spaced spellings come after them.
TEST(Keywords, TableCoversA5ToFFInOrderPlusTwoSpacedSpellings) {
  auto table = Keywords();
  ASSERT_EQ(93u, table.size());
  for (size_t i = 0; i < 91; ++i) {
    EXPECT_EQ(0xA5 + i, table[i].byte) << table[i].text;
  }
  EXPECT_EQ(*KeywordOf("GOTO"), *KeywordOf("GO TO"));
  EXPECT_EQ(*KeywordOf("GOSUB"), *KeywordOf("GO SUB"));
  for (size_t i = 0; i < table.size(); ++i) {
    // Starting at i + 1 compares each pair once; two entries with the same text would make a
    // lookup ambiguous.
    for (size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].text, table[j].text);
    }
  }
}

TEST(Keywords, EveryEntryIsFoundInEitherCase) {
  for (const Keyword& k : Keywords()) {
    // The spaced spellings are given their expected bytes here, so the test does not depend on
    // what the table stores for them.
    const std::uint8_t byte = k.text == "GO TO"    ? 0xEC
                              : k.text == "GO SUB" ? 0xED
                                                   : k.byte;
    EXPECT_EQ(byte, KeywordOf(k.text)) << k.text;
    std::string lower(k.text);
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    if (k.text == "PI") {
      EXPECT_FALSE(KeywordOf(lower));
    } else {
      EXPECT_EQ(byte, KeywordOf(lower)) << lower;
    }
    EXPECT_FALSE(KeywordOf(std::string(k.text) + "X")) << k.text;
    // Only a letter may differ, and only in case: the same bit turns a
    // space into 0x00, "$" into 0x04 and "<" into 0x1C.
    for (size_t i = 0; i < k.text.size(); ++i) {
      // Flips one character at a time. For PI even a flipped letter must fail, since "pI" and "Pi"
      // are not the keyword.
      std::string flipped(k.text);
      flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
      if (IsLetter(k.text[i]) && k.text != "PI") {
        EXPECT_EQ(byte, KeywordOf(flipped)) << flipped;
      } else {
        EXPECT_FALSE(KeywordOf(flipped)) << k.text << " at " << i;
      }
    }
  }
}

TEST(Keywords, PiIsComparedAsWritten) {
  EXPECT_EQ(0xA7, KeywordOf("PI"));
  EXPECT_FALSE(KeywordOf("pi"));
  EXPECT_FALSE(KeywordOf("Pi"));
  EXPECT_EQ(0xF5, KeywordOf("print"));
  EXPECT_FALSE(KeywordOf("PRINTX"));
  // The first word of GO TO is not a keyword by itself.
  EXPECT_FALSE(KeywordOf("GO"));
}

}  // namespace
}  // namespace morla
