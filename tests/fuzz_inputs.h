// Deterministic pseudo-random inputs for running fuzz entries inside the unit tests: random
// bytes mixed with a dictionary of tokens the parser under test cares about.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace seatrelay {

inline std::vector<std::string> fuzzInputs(std::uint32_t seed, int count,
                                           const std::vector<std::string>& dictionary,
                                           std::size_t maxPieces = 40) {
  std::mt19937 random(seed);
  std::vector<std::string> inputs;
  inputs.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string input;
    const std::size_t pieces = random() % maxPieces;
    for (std::size_t p = 0; p < pieces; ++p) {
      if (!dictionary.empty() && random() % 4 != 0) {
        input += dictionary[random() % dictionary.size()];
      } else {
        input += static_cast<char>(random() % 256);
      }
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace seatrelay
