// Stands in for a newly published version in the update tests: a real
// program of this system that passes its self-check and, when started,
// writes the path it was started as into the file named by
// TIDEWELL_TEST_MARKER.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0) {
    std::cout << "Quorvel SketchUp Tidewell 0.5.8\n";
    return 0;
  }
  const char* marker = std::getenv("TIDEWELL_TEST_MARKER");
  if (marker == nullptr) return 1;
  std::ofstream(marker) << argv[0] << "\n";
  return 0;
}
