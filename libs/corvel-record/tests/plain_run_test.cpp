#include "corvel-record/plain_run.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvel::record {
namespace {

TEST(PlainRun, EndsAtASpecialByteWhereverItStands) {
  // Two words and a tail. The fillers are the neighbours of special bytes, which a borrow upsets.
  constexpr size_t LENGTH = 19;
  for (const char filler : {' ', '#', ']'}) {
    for (int byte = 0; byte < 256; ++byte) {
      const bool is_special = byte < 0x20 || byte > 0x7F || byte == '"' || byte == '\\';
      for (size_t place = 0; place < LENGTH; ++place) {
        std::string text(LENGTH, filler);
        text[place] = static_cast<char>(byte);
        ASSERT_EQ(plain_run(text), is_special ? place : LENGTH) << "byte " << byte;
      }
    }
  }
}

}  // namespace
}  // namespace corvel::record
