# Embeds the words of fingerprints: the Electronic Frontier Foundation's short word list number 1
# (https://www.eff.org/dice, CC BY 3.0 US), as Debian's xkcdpass package ships it. The digest is
# pinned because another list would change every fingerprint that an operator has written down.

set(CORVEL_WORDLIST /usr/lib/python3/dist-packages/xkcdpass/static/eff-short
  CACHE FILEPATH "EFF's short word list number 1, one word a line")

file(SHA256 ${CORVEL_WORDLIST} digest)
if(NOT digest STREQUAL "36ecca49e4fa20ca84b176c32f2e9c82f98f446585190e75f9879a95c08247bf")
  message(FATAL_ERROR "${CORVEL_WORDLIST} is not the word list that fingerprints are made from")
endif()

file(STRINGS ${CORVEL_WORDLIST} words)
list(JOIN words "\",\n\"" words)
set(wordlist_source ${CMAKE_CURRENT_BINARY_DIR}/wordlist.cpp)
file(CONFIGURE OUTPUT ${wordlist_source} @ONLY CONTENT [[
#include "corvel-config-core/canonical/wordlist.hpp"

const char corvel::config::WORDS[WORD_COUNT][6] = {
"@words@"};
]])
